// The process-wide cache of built programs, least recently used first out:
// a run from the same source text or binary for the same (platform, device)
// pair is given the program an earlier run built, instead of building it
// again. Each run still makes its own kernel from it; beside the program the
// entry keeps what is known of its kernels (QuorCLKnownKernels.h), so that
// the driver is asked for a kernel's facts once per kept program.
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
#include "opencl/QuorCLKnownKernels.h"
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

// One entry of the cache: the built program and what is known of its kernels.
struct QuorCLKeptProgram {
    cl::Program program;
    std::shared_ptr<QuorCLKnownKernels> kernels;
};

class QuorCLProgramCache {
public:
    QuorCLProgramCache();

    // The pair's built program of these bytes: the kept one, or one built now
    // (and kept when the build succeeded and the bound allows), with what is
    // known of its kernels (shared with the kept entry, or the run's own). A
    // build that failed comes back with its status and log; the caller
    // reports it.
    // Throws as BuildProgram does. The build runs outside the cache's lock.
    // heldSerialised: the caller holds the lock of the serialised drivers
    // (QuorCLSerialisedDrivers.h); a program let go for this one, which may be
    // another platform's, is released under that lock, taken here otherwise.
    // checkBeforeBuild, where given, runs before every build.
    QuorCLBuiltProgram getProgram(int platformIndex, int deviceIndex, const cl::Context& context,
                                  const cl::Device& device, const QuorCLProgramBytes& bytes,
                                  bool heldSerialised, QuorCLCheckBeforeBuild checkBeforeBuild);
    // Releases every kept program (under the serialised drivers' lock where
    // any platform needs it).
    void deleteAllPrograms();

private:
    using Store = QuorCLKeptObjects<QuorCLProgramKey, QuorCLKeptProgram, QuorCLProgramKeyHash>;

    // Fixed when the module is loaded; 0 bypasses the lock altogether.
    const std::size_t programBound;
    // Destroyed in reverse: mutex, then the kept programs.
    Store programs;
    std::mutex mutex;  // QuorCLLockOrder.h, 6: no build while it is held
};

extern QuorCLProgramCache programCache;
