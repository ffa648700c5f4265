#include "opencl/QuorCLContextAndDeviceProvider.h"

#include <string>

#include "opencl/QuorCLError.h"
#include "opencl/QuorCLInfoQuery.h"
#include "opencl/QuorCLLibraryCall.h"
#include "opencl/QuorCLOutcomeExceptions.h"
#include "opencl/QuorCLPlatformListing.h"
#include "opencl/QuorCLSerialisedDrivers.h"

namespace {

std::string NoSuchPlatformMessage(int platformIndex, std::size_t platforms) {
    return "There is no OpenCL platform " + std::to_string(platformIndex) +
           ": /PLTM counts from 0, and this machine has " + std::to_string(platforms) +
           (platforms == 1 ? " platform" : " platforms") + " (QuorCLInfo lists them)";
}

}  // namespace

const QuorCLDeviceContext& QuorCLContextAndDeviceProvider::contextFor(int platformIndex,
                                                                      int deviceIndex) {
    std::lock_guard<std::mutex> lock(mutex);
    return findOrCreate(platformIndex, deviceIndex);
}

void QuorCLContextAndDeviceProvider::getContextForPlatformAndDevice(int platformIndex,
                                                                    int deviceIndex,
                                                                    cl::Context& context,
                                                                    cl::Device& device) {
    const QuorCLDeviceContext& pair = contextFor(platformIndex, deviceIndex);
    context = pair.context;
    device = pair.device;
}

bool QuorCLContextAndDeviceProvider::runsSerialised(int platformIndex, int deviceIndex) {
    return contextFor(platformIndex, deviceIndex).serialised;
}

QuorCLDeviceContext& QuorCLContextAndDeviceProvider::findOrCreate(int platformIndex,
                                                                  int deviceIndex) {
    const QuorCLDeviceKey key{platformIndex, deviceIndex};
    for (QuorCLDeviceContext& entry : entries)
        if (entry.key == key) return entry;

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

    const bool serialise = IsDriverKnownNotThreadSafe(QueryInfo<CL_PLATFORM_NAME>(platform));
    if (serialise) serialisedDrivers.recordSerialised(platform());

    cl_int status = CL_SUCCESS;
    cl::Context created = CallOpenCL("clCreateContext", [&] {
        return cl::Context(std::vector<cl::Device>{chosen}, nullptr, nullptr, nullptr, &status);
    });
    ThrowIfCLError(status);

    QuorCLDeviceContext& entry = entries.emplace_back();
    entry.key = key;
    entry.context = std::move(created);
    entry.device = chosen;
    entry.serialised = serialise;
    return entry;
}

cl_ulong DeviceLocalMemoryBytes(const QuorCLDeviceContext& pair) {
    if (pair.localMemoryBytes.known()) return pair.localMemoryBytes.value();
    const cl_ulong bytes = QueryInfo<CL_DEVICE_LOCAL_MEM_SIZE>(pair.device);
    pair.localMemoryBytes.keep(bytes);
    return bytes;
}
