// The process-wide cache of built programs, least recently used first out:
// a run from the same source text or binary for the same (platform, device)
// pair is given the program an earlier run built, instead of building it
// again, and a kernel that an earlier run made from it and gave back
// (QuorCLKeptProgram.h, QuorCLLentKernel.h). Kernels go with their program.
//
// A program is kept under its pair, whether it came from source or from a
// binary, and all of its text (up to the first zero byte) or binary, compared
// in full. Failed builds are never kept, nor source whose build depends on
// more than its text (QuorCLKeepableSource.h). Bounded by QUORCL_PROGRAM_CACHE
// (programs; 0 keeps none, and every run builds as without a cache), read when
// the module is loaded, 16 without it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "opencl/OpenCL.h"
#include "opencl/QuorCLDeviceKey.h"
#include "opencl/QuorCLKeptObjects.h"
#include "opencl/QuorCLKeptProgram.h"
#include "opencl/QuorCLProgramBuild.h"
#include "opencl/QuorCLProgramBytes.h"

constexpr std::size_t kDefaultProgramCacheBound = 16;
constexpr char kProgramCacheVariable[] = "QUORCL_PROGRAM_CACHE";

// The bound a value of QUORCL_PROGRAM_CACHE gives: a whole number of
// programs, 0 and up, read as every setting is (QuorCLSettings.h); anything
// else (or no variable) gives the default.
std::size_t ProgramCacheBoundFrom(const char* value);

struct QuorCLProgramKey {
    QuorCLDeviceKey device;
    bool fromBinary;
    std::string bytes;
};

// A key made of views, for a lookup that copies nothing.
struct QuorCLProgramLookup {
    QuorCLDeviceKey device;
    bool fromBinary;
    std::string_view bytes;
};

inline bool operator==(const QuorCLProgramKey& kept, const QuorCLProgramLookup& wanted) {
    return kept.device == wanted.device && kept.fromBinary == wanted.fromBinary &&
           kept.bytes == wanted.bytes;
}

// A hash of the bytes that only finds the candidates, which are then compared
// in full: all of a short text, and of a long binary its length, its ends and
// words spread over it, so that a lookup reads little more than the compare.
std::size_t HashOfProgramBytes(std::string_view bytes);

struct QuorCLProgramKeyHash {
    std::size_t operator()(const QuorCLProgramLookup& key) const {
        std::size_t hash = HashOfProgramBytes(key.bytes);
        const std::size_t mix = (static_cast<std::size_t>(key.device.platformIndex) << 17) ^
                                (static_cast<std::size_t>(key.device.deviceIndex) << 1) ^
                                (key.fromBinary ? 1u : 0u);
        return hash ^ (mix + 0x9e3779b9u + (hash << 6) + (hash >> 2));
    }
    std::size_t operator()(const QuorCLProgramKey& key) const {
        return (*this)(QuorCLProgramLookup{key.device, key.fromBinary, key.bytes});
    }
};

// A check of the bytes that must pass before a program is built from them
// (it throws to refuse them). A kept program's bytes passed it when it was
// built, and a hit compares them in full, so a hit does not check again.
using QuorCLCheckBeforeBuild = void (*)(const QuorCLProgramBytes& bytes);

// The program lent to a run, shared with the cache (null when its build
// failed: then the build's status and log).
struct QuorCLLentProgram {
    std::shared_ptr<QuorCLKeptProgram> program;
    cl_int status = CL_SUCCESS;
    std::string log;
};

class QuorCLProgramCache {
public:
    QuorCLProgramCache();

    // The pair's built program of these bytes: the kept one, or one built now
    // (and kept when the build succeeded and the bound allows). A build that
    // failed comes back with its status and log; the caller reports it.
    // Throws as BuildProgram does. The build runs outside the cache's lock.
    // heldSerialised: the caller holds the lock of the serialised drivers
    // (QuorCLSerialisedDrivers.h); a program let go for this one, which may be
    // another platform's, is released under that lock, taken here otherwise.
    // A program the cache lets go while a run has it is released, with its
    // kernels, when that run lets it go. checkBeforeBuild, where given, runs
    // before every build.
    QuorCLLentProgram getProgram(int platformIndex, int deviceIndex, const cl::Context& context,
                                 const cl::Device& device, const QuorCLProgramBytes& bytes,
                                 bool heldSerialised, QuorCLCheckBeforeBuild checkBeforeBuild);
    // Moves an idle kernel of that name out of the program into `kernel`;
    // false when there is none, or when it has more parameters than
    // `argumentCount` (it stays).
    bool borrowKernel(QuorCLKeptProgram& program, const std::string& name,
                      std::size_t argumentCount, QuorCLKeptKernel& kernel);
    // Keeps the kernel with its program for a later run; where the program
    // has left the cache or keeps its bound of kernels, the kernel is
    // released here instead (the caller holds the serialised drivers' lock
    // where the program's platform needs it).
    void returnKernel(QuorCLKeptProgram& program, QuorCLKeptKernel&& kernel);
    // Releases every kept program and its kernels (under the serialised
    // drivers' lock where any platform needs it).
    void deleteAllPrograms();

private:
    using Store = QuorCLKeptObjects<QuorCLProgramKey, std::shared_ptr<QuorCLKeptProgram>,
                                    QuorCLProgramKeyHash>;

    // Fixed when the module is loaded; 0 bypasses the lock altogether.
    const std::size_t programBound;
    // Destroyed in reverse: mutex, then the kept programs.
    Store programs;
    std::mutex mutex;  // QuorCLLockOrder.h, 6: no build while it is held
};

extern QuorCLProgramCache programCache;
