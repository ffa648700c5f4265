/*
 * Compares platform names with a fixed table, remembers the platforms recorded as serialised, and
 * hands out the work lock as a movable hold that lasts as long as the caller keeps it.
 */
#include "opencl/QuorCLSerialisedDrivers.h"

#include <algorithm>

namespace {

struct UnsafeDriver {
    const char* platformName;
    const char* reason;
};

const UnsafeDriver kDriversNotThreadSafe[] = {
    {"Oclgrind",
     "its simulator keeps the state of a context's programs and kernel runs without a lock: "
     "two host threads building or running kernels corrupt its heap (SIGABRT in "
     "Context::notifyKernelBegin) or hang"},
};

}  // namespace

bool IsDriverKnownNotThreadSafe(const std::string& platformName) {
    // The whole name must match, case included: "Oclgrind 2" would not.
    return std::any_of(std::begin(kDriversNotThreadSafe), std::end(kDriversNotThreadSafe),
                       [&](const UnsafeDriver& d) { return platformName == d.platformName; });
}

void QuorCLSerialisedDrivers::recordSerialised(cl_platform_id platform) {
    std::lock_guard<std::mutex> lock(listMutex);
    if (std::find(platforms.begin(), platforms.end(), platform) == platforms.end())
        platforms.push_back(platform);
}

QuorCLSerialisedDrivers::Work QuorCLSerialisedDrivers::workOn(bool serialise) {
    return serialise ? Work(workMutex) : Work();
}

QuorCLSerialisedDrivers::Work QuorCLSerialisedDrivers::workOnAny() {
    bool any = false;
    {
        // This scope ends before workMutex is requested, so a thread waiting there for long work
        // never blocks recordSerialised.
        std::lock_guard<std::mutex> lock(listMutex);
        any = !platforms.empty();
    }
    return workOn(any);
}
