#include "opencl/QuorCLDeviceSelection.h"

#include <cctype>
#include <string>
#include <vector>

#include "opencl/OpenCL.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLInfoQuery.h"
#include "opencl/QuorCLOutcomeExceptions.h"
#include "opencl/QuorCLPlatformListing.h"
#include "opencl/QuorCLSerialisedDrivers.h"

namespace {

cl_device_type DeviceTypeFromName(std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "CPU") return CL_DEVICE_TYPE_CPU;
    if (name == "GPU") return CL_DEVICE_TYPE_GPU;
    if (name == "ACCELERATOR") return CL_DEVICE_TYPE_ACCELERATOR;
    throw QuorCLPrintedRuntimeError("Unknown device type string");
}

}  // namespace

int GetFirstDeviceOfType(int platformIndex, const std::string& deviceType) {
    const cl_device_type wanted = DeviceTypeFromName(deviceType);
    const QuorCLSerialisedDrivers::Work serialised = serialisedDrivers.workOnAny();

    std::vector<cl::Platform> platforms;
    ThrowIfCLError(ListPlatforms(&platforms));
    if (static_cast<unsigned>(platformIndex) >= platforms.size())
        throw QuorCLPrintedRuntimeError("Invalid OpenCL platform index");

    std::vector<cl::Device> devices;
    ThrowIfCLError(ListDevices(platforms[platformIndex], &devices));
    for (std::size_t j = 0; j < devices.size(); ++j) {
        // A device whose type query fails keeps type 0 and matches nothing.
        cl_int status = CL_SUCCESS;
        if (QueryInfo<CL_DEVICE_TYPE>(devices[j], &status) == wanted) return static_cast<int>(j);
    }
    throw QuorCLPrintedRuntimeError("No device of requested type available");
}
