#include "opencl/QuorCLContextAndDeviceProvider.h"

#include "opencl/QuorCLError.h"
#include "opencl/QuorCLPlatformListing.h"

void QuorCLContextAndDeviceProvider::getContextForPlatformAndDevice(int platformIndex,
                                                                    int deviceIndex,
                                                                    cl::Context& context,
                                                                    cl::Device& device) {
    std::lock_guard<std::mutex> lock(mutex);
    const QuorCLDeviceKey key{platformIndex, deviceIndex};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) {
            context = contexts.at(i);
            device = devices.at(i);
            return;
        }
    }

    std::vector<cl::Platform> platforms;
    ThrowIfCLError(ListPlatforms(&platforms));
    const cl::Platform& platform = platforms.at(static_cast<std::size_t>(platformIndex));
    std::vector<cl::Device> platformDevices;
    ThrowIfCLError(ListDevices(platform, &platformDevices));
    if (static_cast<unsigned>(deviceIndex) >= platformDevices.size())
        throw QuorCLError{CL_DEVICE_NOT_FOUND};
    device = platformDevices[deviceIndex];

    cl_int status = CL_SUCCESS;
    context = cl::Context(std::vector<cl::Device>{device}, nullptr, nullptr, nullptr, &status);
    ThrowIfCLError(status);

    keys.push_back(key);
    contexts.push_back(context);
    devices.push_back(device);
}
