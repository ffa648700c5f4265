// OpenCL requires every call but clSetKernelArg on a shared kernel to be
// thread-safe; some drivers are not. On a platform whose driver is known not
// to be, the module's OpenCL work runs one operation at a time, under one
// process-wide lock: slower there, but right. The list of such drivers, by
// platform name (CL_PLATFORM_NAME), with the reason, is in the .cpp.
// The lock is taken first and held for the whole of an operation's OpenCL
// work on such a platform (QuorCLLockOrder.h).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "opencl/OpenCL.h"

// Whether the driver of the platform of that name is on the list.
bool IsDriverKnownNotThreadSafe(const std::string& platformName);

class QuorCLSerialisedDrivers {
public:
    // Held for the work on one platform; holds nothing for a driver not on the list.
    using Work = std::unique_lock<std::mutex>;

    // Records a platform found on the list (the context cache does, when it
    // reads a platform's name for its first context there).
    void recordSerialised(cl_platform_id platform);

    // The lock when serialise is true, else an empty hold.
    Work workOn(bool serialise);
    // The lock once any platform has been recorded: for the work that is not
    // one pair's (the device report, the choice of a device by type, the
    // cleanup of the pool), which may touch every platform.
    Work workOnAny();

private:
    std::mutex workMutex;  // the lock the work runs under (QuorCLLockOrder.h, 1)
    std::mutex listMutex;  // guards platforms alone, for no longer than a lookup (5)
    std::vector<cl_platform_id> platforms;
};

extern QuorCLSerialisedDrivers serialisedDrivers;

// The one way a process-wide store lets go of the OpenCL objects it gave up
// (kept programs and buffers, idle queues), after leaving its own mutex: under
// the lock of the serialised drivers once any platform has been recorded, as
// a driver that is not thread-safe may own one of them, unless the caller
// holds that lock already. Nothing given up, no lock taken.
template <typename Objects>
void ReleaseUnderSerialisedLock(Objects& objects, bool callerHoldsIt = false) {
    if (objects.empty()) return;
    QuorCLSerialisedDrivers::Work serialised;
    if (!callerHoldsIt) serialised = serialisedDrivers.workOnAny();
    objects.clear();
}
