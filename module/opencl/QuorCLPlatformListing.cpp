#include "opencl/QuorCLPlatformListing.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "opencl/QuorCLLibraryCall.h"

namespace {

std::mutex startupMutex;  // QuorCLLockOrder.h, 4
std::atomic<bool> started{false};
// Guarded by startupMutex: the platforms listed so far, and those whose
// devices have been listed.
std::vector<cl_platform_id> listedPlatforms;
std::vector<cl_platform_id> startedPlatforms;

bool Contains(const std::vector<cl_platform_id>& ids, cl_platform_id id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

cl_int ListPlatforms(std::vector<cl::Platform>* platforms) {
    const auto list = [&] { return CallOpenCL("clGetPlatformIDs", [&] { return cl::Platform::get(platforms); }); };
    // The acquire load pairs with the release store in ListDevices, so a thread that sees true
    // also sees the start-up work done before it.
    if (started.load(std::memory_order_acquire)) return list();
    std::lock_guard<std::mutex> lock(startupMutex);
    const cl_int status = list();
    if (status == CL_SUCCESS)
        for (const cl::Platform& platform : *platforms)
            if (!Contains(listedPlatforms, platform())) listedPlatforms.push_back(platform());
    return status;
}

cl_int ListDevices(const cl::Platform& platform, std::vector<cl::Device>* devices) {
    const auto list = [&] {
        return CallOpenCL("clGetDeviceIDs", [&] { return platform.getDevices(CL_DEVICE_TYPE_ALL, devices); });
    };
    if (started.load(std::memory_order_acquire)) return list();
    std::lock_guard<std::mutex> lock(startupMutex);
    const cl_int status = list();
    // A platform without devices has answered too.
    if ((status == CL_SUCCESS || status == CL_DEVICE_NOT_FOUND) &&
        !Contains(startedPlatforms, platform()))
        startedPlatforms.push_back(platform());
    // all_of is true for an empty list, so without the first test a device listing made before any
    // platform listing would end the locking at once.
    const bool allStarted =
        !listedPlatforms.empty() &&
        std::all_of(listedPlatforms.begin(), listedPlatforms.end(),
                    [](cl_platform_id id) { return Contains(startedPlatforms, id); });
    if (allStarted) started.store(true, std::memory_order_release);
    return status;
}
