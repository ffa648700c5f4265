#include "opencl/QuorCLContextAndDeviceProvider.h"

#include <string>

#include "opencl/QuorCLError.h"
#include "opencl/QuorCLLibraryCall.h"
#include "opencl/QuorCLOutcomes.h"
#include "opencl/QuorCLPlatformListing.h"
#include "opencl/QuorCLSerialisedDrivers.h"

namespace {

std::string NoSuchPlatformMessage(int platformIndex, std::size_t platforms) {
    return "There is no OpenCL platform " + std::to_string(platformIndex) +
           ": /PLTM counts from 0, and this machine has " + std::to_string(platforms) +
           (platforms == 1 ? " platform" : " platforms") + " (QuorCLInfo lists them)";
}

}  // namespace

void QuorCLContextAndDeviceProvider::getContextForPlatformAndDevice(int platformIndex,
                                                                    int deviceIndex,
                                                                    cl::Context& context,
                                                                    cl::Device& device) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::size_t i = findOrCreate(platformIndex, deviceIndex);
    context = contexts.at(i);
    device = devices.at(i);
}

bool QuorCLContextAndDeviceProvider::runsSerialised(int platformIndex, int deviceIndex) {
    std::lock_guard<std::mutex> lock(mutex);
    return serialised.at(findOrCreate(platformIndex, deviceIndex));
}

std::size_t QuorCLContextAndDeviceProvider::findOrCreate(int platformIndex, int deviceIndex) {
    const QuorCLDeviceKey key{platformIndex, deviceIndex};
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return i;

    std::vector<cl::Platform> platforms;
    ThrowIfCLError(ListPlatforms(&platforms));
    if (platformIndex < 0 || static_cast<std::size_t>(platformIndex) >= platforms.size())
        throw QuorCLExplainedRuntimeError(NoSuchPlatformMessage(platformIndex, platforms.size()));
    const cl::Platform& platform = platforms[static_cast<std::size_t>(platformIndex)];
    std::vector<cl::Device> platformDevices;
    ThrowIfCLError(ListDevices(platform, &platformDevices));
    if (static_cast<unsigned>(deviceIndex) >= platformDevices.size())
        throw QuorCLError{CL_DEVICE_NOT_FOUND};
    const cl::Device& chosen = platformDevices[deviceIndex];

    std::string name;
    ThrowIfCLError(CallOpenCL("clGetPlatformInfo",
                              [&] { return platform.getInfo(CL_PLATFORM_NAME, &name); }));
    const bool serialise = IsDriverKnownNotThreadSafe(name);
    if (serialise) serialisedDrivers.recordSerialised(platform());

    cl_int status = CL_SUCCESS;
    cl::Context created = CallOpenCL("clCreateContext", [&] {
        return cl::Context(std::vector<cl::Device>{chosen}, nullptr, nullptr, nullptr, &status);
    });
    ThrowIfCLError(status);

    keys.push_back(key);
    contexts.push_back(created);
    devices.push_back(chosen);
    serialised.push_back(serialise);
    return keys.size() - 1;
}
