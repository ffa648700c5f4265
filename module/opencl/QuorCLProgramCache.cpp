#include "opencl/QuorCLProgramCache.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "opencl/QuorCLKeepableSource.h"
#include "opencl/QuorCLSerialisedDrivers.h"
#include "opencl/QuorCLSettings.h"
#include "opencl/QuorCLText.h"

namespace {

using KeptPrograms = std::vector<std::shared_ptr<QuorCLKeptProgram>>;

// Marks the programs the store let go as out of the cache (under its mutex),
// so that their kernels are not given back to them.
void MarkOutOfTheCache(const KeptPrograms& programs) {
    for (const std::shared_ptr<QuorCLKeptProgram>& p : programs) p->inCache = false;
}

// A program for one run alone, or a failed build.
QuorCLLentProgram OneRunProgram(QuorCLBuiltProgram&& built) {
    QuorCLLentProgram lent;
    lent.status = built.status;
    lent.log = std::move(built.log);
    if (built.status == CL_SUCCESS)
        lent.program = std::make_shared<QuorCLKeptProgram>(std::move(built.program), false);
    return lent;
}

constexpr std::size_t kHashedWhole = 4096;
constexpr std::size_t kHashedEnd = 512;
constexpr std::size_t kSpreadWords = 64;

}  // namespace

// Hashes up to 4096 bytes whole; beyond that only the two ends and 64 words spread over the text,
// so the cost stops growing with size. Programs may share a hash, since QuorCLKeptObjects compares
// the keys as well.
std::size_t HashOfProgramBytes(std::string_view bytes) {
    const std::hash<std::string_view> hash;
    if (bytes.size() <= kHashedWhole) return hash(bytes);
    std::uint64_t h = hash(bytes.substr(0, kHashedEnd)) ^
                      (static_cast<std::uint64_t>(hash(bytes.substr(bytes.size() - kHashedEnd))) << 1);
    // Subtracting a word's size keeps the last read inside: for 10000 bytes the stride is 9992 /
    // 64 = 156 and the last word starts at 63 * 156 = 9828.
    const std::size_t stride = (bytes.size() - sizeof(std::uint64_t)) / kSpreadWords;
    for (std::size_t i = 0; i < kSpreadWords; ++i) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i * stride, sizeof word);
        h = (h ^ word) * 0x100000001b3ull;
    }
    return static_cast<std::size_t>(h ^ bytes.size());
}

std::size_t ProgramCacheBoundFrom(const char* value) {
    return SizeFromSetting(value).value_or(kDefaultProgramCacheBound);
}

QuorCLProgramCache::QuorCLProgramCache()
    : programBound(ProgramCacheBoundFrom(std::getenv(kProgramCacheVariable))),
      programs(programBound) {}

QuorCLLentProgram QuorCLProgramCache::getProgram(int platformIndex, int deviceIndex,
                                                 const cl::Context& context,
                                                 const cl::Device& device,
                                                 const QuorCLProgramBytes& bytes,
                                                 bool heldSerialised,
                                                 QuorCLCheckBeforeBuild checkBeforeBuild) {
    const auto build = [&] {
        if (checkBeforeBuild != nullptr) checkBeforeBuild(bytes);
        return BuildProgram(context, device, bytes, QuorCLBuildLogRead::kOnFailure,
                            QuorCLParameterInformation::kAsked);
    };
    if (programBound == 0) return OneRunProgram(build());

    const std::string_view built = bytes.fromBinary ? bytes.bytes : UpToFirstZeroByte(bytes.bytes);
    const QuorCLProgramLookup lookup{{platformIndex, deviceIndex}, bytes.fromBinary, built};
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (const std::shared_ptr<QuorCLKeptProgram>* kept = programs.find(lookup))
            return QuorCLLentProgram{*kept, CL_SUCCESS, {}};
    }
    // Asked on a miss only: a kept program's text was keepable when it was
    // kept, and a hit is the same text.
    const bool keepable = bytes.fromBinary || IsKeepableSource(built);

    // Built outside the lock; a thread that built the same program meanwhile
    // has kept its own, and this one serves this run alone.
    QuorCLBuiltProgram made = build();
    if (made.status != CL_SUCCESS || !keepable) return OneRunProgram(std::move(made));
    auto program = std::make_shared<QuorCLKeptProgram>(std::move(made.program), true);
    QuorCLProgramKey key{lookup.device, lookup.fromBinary, std::string(built)};
    KeptPrograms released;
    bool kept = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (programs.find(lookup) == nullptr) {
            program->inCache = kept = true;
            released = programs.put(std::move(key), program, 1);
            MarkOutOfTheCache(released);
        }
    }
    ReleaseUnderSerialisedLock(released, heldSerialised);
    if (!kept) {
        // Built twice at once: a program of this run alone, whose kernel is
        // not kept either.
        return OneRunProgram(QuorCLBuiltProgram{program->program, CL_SUCCESS, {}});
    }
    return QuorCLLentProgram{std::move(program), CL_SUCCESS, {}};
}

bool QuorCLProgramCache::borrowKernel(QuorCLKeptProgram& program, const std::string& name,
                                      std::size_t argumentCount, QuorCLKeptKernel& kernel) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<QuorCLKeptKernel>& idle = program.idleKernels;
    for (auto i = idle.rbegin(); i != idle.rend(); ++i) {
        if (i->name != name) continue;
        if (i->facts.argumentCount > argumentCount) return false;
        kernel = std::move(*i);
        idle.erase(std::next(i).base());
        return true;
    }
    return false;
}

void QuorCLProgramCache::returnKernel(QuorCLKeptProgram& program, QuorCLKeptKernel&& kernel) {
    QuorCLKeptKernel released = std::move(kernel);
    std::lock_guard<std::mutex> lock(mutex);
    if (program.inCache && program.idleKernels.size() < kKeptKernelsPerProgram)
        program.idleKernels.push_back(std::move(released));
    // Else released here, after the lock is left (declared before it).
}

void QuorCLProgramCache::deleteAllPrograms() {
    KeptPrograms released;
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = programs.takeAll();
        MarkOutOfTheCache(released);
    }
    ReleaseUnderSerialisedLock(released);
}
