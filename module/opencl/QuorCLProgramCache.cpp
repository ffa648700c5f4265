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

constexpr std::size_t kHashedWhole = 4096;
constexpr std::size_t kHashedEnd = 512;
constexpr std::size_t kSpreadWords = 64;

}  // namespace

std::size_t HashOfProgramBytes(std::string_view bytes) {
    const std::hash<std::string_view> hash;
    if (bytes.size() <= kHashedWhole) return hash(bytes);
    std::uint64_t h = hash(bytes.substr(0, kHashedEnd)) ^
                      (static_cast<std::uint64_t>(hash(bytes.substr(bytes.size() - kHashedEnd))) << 1);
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

QuorCLBuiltProgram QuorCLProgramCache::getProgram(int platformIndex, int deviceIndex,
                                                  const cl::Context& context,
                                                  const cl::Device& device,
                                                  const QuorCLProgramBytes& bytes,
                                                  bool heldSerialised,
                                                  QuorCLCheckBeforeBuild checkBeforeBuild) {
    const auto build = [&] {
        if (checkBeforeBuild != nullptr) checkBeforeBuild(bytes);
        QuorCLBuiltProgram made = BuildProgram(context, device, bytes, QuorCLBuildLogRead::kOnFailure,
                                               QuorCLParameterInformation::kAsked);
        if (made.status == CL_SUCCESS) made.kernels = std::make_shared<QuorCLKnownKernels>();
        return made;
    };
    if (programBound == 0) return build();

    const std::string_view built = bytes.fromBinary ? bytes.bytes : UpToFirstZeroByte(bytes.bytes);
    const QuorCLProgramLookup lookup{{platformIndex, deviceIndex}, bytes.fromBinary, built};
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (const QuorCLKeptProgram* kept = programs.find(lookup))
            return QuorCLBuiltProgram{kept->program, CL_SUCCESS, {}, kept->kernels};
    }
    // Asked on a miss only: a kept program's text was keepable when it was
    // kept, and a hit is the same text.
    const bool keepable = bytes.fromBinary || IsKeepableSource(built);

    // Built outside the lock; a thread that built the same program meanwhile
    // has kept its own, and this one serves this run alone.
    QuorCLBuiltProgram made = build();
    if (made.status != CL_SUCCESS || !keepable) return made;
    QuorCLProgramKey key{lookup.device, lookup.fromBinary, std::string(built)};
    std::vector<QuorCLKeptProgram> released;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (programs.find(lookup) == nullptr)
            released = programs.put(std::move(key), {made.program, made.kernels}, 1);
    }
    ReleaseUnderSerialisedLock(released, heldSerialised);
    return made;
}

void QuorCLProgramCache::deleteAllPrograms() {
    std::vector<QuorCLKeptProgram> released;
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = programs.takeAll();
    }
    ReleaseUnderSerialisedLock(released);
}
