// QuorCLInfo: every OpenCL platform and device of the machine, reported as
// labelled text waves in the current data folder.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "zeb/ZEBSupport.h"
#include "zeb/ZEBTypeCodes.h"
#include "opencl/OpenCL.h"
#include "opencl/QuorCLInfoQuery.h"
#include "opencl/QuorCLOutcomeExceptions.h"
#include "opencl/QuorCLPlatformListing.h"
#include "opencl/QuorCLSerialisedDrivers.h"
#include "operations/QuorCLInfo.h"
#include "operations/QuorCLOperationBoundary.h"
#include "operations/QuorCLStringHelpers.h"

namespace {

// A scalar query the device rejects shows an empty cell, as a failed text
// query does; nothing is formatted from a value that was never written.
// Printed: the integer type the format reads (a byte count is shown signed).
template <cl_device_info Param, typename Printed>
std::string FormatScalar(const cl::Device& device, const char* format) {
    cl_int status = CL_SUCCESS;
    const auto value = QueryInfo<Param>(device, &status);
    if (status != CL_SUCCESS) return std::string();
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<Printed>(value));
    return text;
}

template <cl_device_info Param>
std::string SignedLong(const cl::Device& d) { return FormatScalar<Param, long long>(d, "%lld"); }

template <cl_device_info Param>
std::string Unsigned(const cl::Device& d) {
    return FormatScalar<Param, unsigned long long>(d, "%llu");
}

template <cl_device_info Param>
std::string Text(const cl::Device& d) {
    cl_int status = CL_SUCCESS;
    return QueryInfo<Param>(d, &status);
}

template <cl_device_info Param>
std::string Choice(const cl::Device& d, const char* ifNonzero, const char* ifZero) {
    cl_int status = CL_SUCCESS;
    const cl_bool value = QueryInfo<Param>(d, &status);
    if (status != CL_SUCCESS) return std::string();
    return value ? ifNonzero : ifZero;
}

std::string DeviceType(const cl::Device& d) {
    cl_int status = CL_SUCCESS;
    const cl_device_type type = QueryInfo<CL_DEVICE_TYPE>(d, &status);
    if (status != CL_SUCCESS) return std::string();
    switch (type) {
        case CL_DEVICE_TYPE_ACCELERATOR: return "Accelerator";
        case CL_DEVICE_TYPE_GPU: return "GPU";
        case CL_DEVICE_TYPE_CPU: return "CPU";
        default: return "Unknown";
    }
}

std::string LocalMemType(const cl::Device& d) {
    cl_int status = CL_SUCCESS;
    const cl_device_local_mem_type type = QueryInfo<CL_DEVICE_LOCAL_MEM_TYPE>(d, &status);
    if (status != CL_SUCCESS) return std::string();
    switch (type) {
        case 0: return "None";
        case CL_LOCAL: return "Local";
        case CL_GLOBAL: return "Global";
        default: return "Unknown";
    }
}

std::string MaxWorkItemSizes(const cl::Device& d) {
    cl_int status = CL_SUCCESS;
    const std::vector<std::size_t> sizes = QueryInfo<CL_DEVICE_MAX_WORK_ITEM_SIZES>(d, &status);
    // A device reporting fewer than three sizes fails the report.
    if (sizes.size() < 3) throw QuorCLSilentRuntimeError("fewer than three work-item sizes");
    char text[80];
    std::snprintf(text, sizeof text, "(%llu, %llu, %llu)",
                  static_cast<unsigned long long>(sizes[0]),
                  static_cast<unsigned long long>(sizes[1]),
                  static_cast<unsigned long long>(sizes[2]));
    return text;
}

struct DeviceRow {
    const char* label;
    std::string (*cell)(const cl::Device&);
};

const DeviceRow kDeviceRows[] = {
    {"Type", DeviceType},
    {"Name", Text<CL_DEVICE_NAME>},
    {"Version", Text<CL_DEVICE_VERSION>},
    {"Availability",
     [](const cl::Device& d) {
         return Choice<CL_DEVICE_AVAILABLE>(d, "device is available", "device is unavailable");
     }},
    {"Host Unified Memory",
     [](const cl::Device& d) { return Choice<CL_DEVICE_HOST_UNIFIED_MEMORY>(d, "yes", "no"); }},
    {"Global Mem Size", SignedLong<CL_DEVICE_GLOBAL_MEM_SIZE>},
    {"Max Mem Alloc", SignedLong<CL_DEVICE_MAX_MEM_ALLOC_SIZE>},
    {"Local Mem Type", LocalMemType},
    {"Local Mem Size", SignedLong<CL_DEVICE_LOCAL_MEM_SIZE>},
    {"Max Constant Buffer Size", SignedLong<CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE>},
    {"Max Compute Units", Unsigned<CL_DEVICE_MAX_COMPUTE_UNITS>},
    {"Max Work Item Sizes", MaxWorkItemSizes},
    {"Max Work Group Size", Unsigned<CL_DEVICE_MAX_WORK_GROUP_SIZE>},
    {"Preferred Vector Width Char", Unsigned<CL_DEVICE_PREFERRED_VECTOR_WIDTH_CHAR>},
    {"Preferred Vector Width Short", Unsigned<CL_DEVICE_PREFERRED_VECTOR_WIDTH_SHORT>},
    {"Preferred Vector Width Int", Unsigned<CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT>},
    {"Preferred Vector Width Long", Unsigned<CL_DEVICE_PREFERRED_VECTOR_WIDTH_LONG>},
    {"Preferred Vector Width Float", Unsigned<CL_DEVICE_PREFERRED_VECTOR_WIDTH_FLOAT>},
    {"Preferred Vector Width Double", Unsigned<CL_DEVICE_PREFERRED_VECTOR_WIDTH_DOUBLE>},
    {"Preferred Vector Width Half", Unsigned<CL_DEVICE_PREFERRED_VECTOR_WIDTH_HALF>},
    {"Supports Images",
     [](const cl::Device& d) { return Choice<CL_DEVICE_IMAGE_SUPPORT>(d, "Yes", "No"); }},
    {"Image2D Max Height", Unsigned<CL_DEVICE_IMAGE2D_MAX_HEIGHT>},
    {"Image2D Max Width", Unsigned<CL_DEVICE_IMAGE2D_MAX_WIDTH>},
    {"Image3D Max Depth", Unsigned<CL_DEVICE_IMAGE3D_MAX_DEPTH>},
    {"Image3D Max Height", Unsigned<CL_DEVICE_IMAGE3D_MAX_HEIGHT>},
    {"Image3D Max Width", Unsigned<CL_DEVICE_IMAGE3D_MAX_WIDTH>},
    {"Supported Extensions", Text<CL_DEVICE_EXTENSIONS>},
};
static_assert(sizeof kDeviceRows / sizeof kDeviceRows[0] == kLabelledDeviceRows);

// A text wave of the given rows and columns with its row labels; no column
// count in the size list when there are no columns.
int MakeLabelledTextWave(waveHndl* wave, const char* name, QIndex rows, QIndex columns,
                         const char* const* labels, int numLabels) {
    const QIndex sizes[3] = {rows, columns, 0};
    if (int code = MDMakeWave(wave, name, nullptr, sizes, kTextType, 1)) return code;
    for (int row = 0; row < numLabels; ++row)
        if (int code = MDSetDimensionLabel(*wave, 0, row, labels[row])) return code;
    return 0;
}

int ReportDevices(const cl::Platform& platform, int platformIndex) {
    std::vector<cl::Device> devices;
    ListDevices(platform, &devices);

    char name[32];
    std::snprintf(name, sizeof name, "M_OpenCLDevices%d", platformIndex);
    const char* labels[kLabelledDeviceRows];
    for (int row = 0; row < kLabelledDeviceRows; ++row) labels[row] = kDeviceRows[row].label;
    waveHndl wave = nullptr;
    if (int code = MakeLabelledTextWave(&wave, name, kDeviceWaveRows,
                                        static_cast<QIndex>(devices.size()), labels,
                                        kLabelledDeviceRows))
        return code;

    for (std::size_t j = 0; j < devices.size(); ++j) {
        for (int row = 0; row < kLabelledDeviceRows; ++row) {
            const QIndex indices[2] = {row, static_cast<QIndex>(j)};
            StoreStringInTextWave(kDeviceRows[row].cell(devices[j]), wave, indices);
        }
    }
    return 0;
}

int ReportPlatforms() {
    // Under the lock of the drivers whose work runs serialised, once the
    // module has met one: the report touches every platform.
    const QuorCLSerialisedDrivers::Work serialised = serialisedDrivers.workOnAny();
    std::vector<cl::Platform> platforms;
    ListPlatforms(&platforms);

    static const char* const kPlatformLabels[] = {"Vendor", "Version"};
    constexpr int kPlatformWaveRows = sizeof kPlatformLabels / sizeof kPlatformLabels[0];
    waveHndl wave = nullptr;
    if (int code = MakeLabelledTextWave(&wave, "M_OpenCLPlatforms", kPlatformWaveRows,
                                        static_cast<QIndex>(platforms.size()), kPlatformLabels,
                                        kPlatformWaveRows))
        return code;

    for (std::size_t i = 0; i < platforms.size(); ++i) {
        cl_int status = CL_SUCCESS;
        const std::string vendor = QueryInfo<CL_PLATFORM_VENDOR>(platforms[i], &status);
        const std::string version = QueryInfo<CL_PLATFORM_VERSION>(platforms[i], &status);
        const QIndex vendorCell[2] = {0, static_cast<QIndex>(i)};
        const QIndex versionCell[2] = {1, static_cast<QIndex>(i)};
        StoreStringInTextWave(vendor, wave, vendorCell);
        StoreStringInTextWave(version, wave, versionCell);
        if (int code = ReportDevices(platforms[i], static_cast<int>(i))) return code;
    }
    return 0;
}

}  // namespace

// The report has no parameters, no device to resolve and no output
// variables; whatever fails is a runtime error.
int ExecuteQuorCLInfo(QuorCLInfoRuntimeParams*) {
    constexpr bool kQuiet = true;  // every failure is 1506 and nothing is printed
    return RunOperation(QuorCLFailureReport::kAsRuntimeError, kQuiet, ReportPlatforms,
                        [](const QuorCLError&, const std::string&) { return kRuntimeError; });
}
