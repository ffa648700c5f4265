// The functions of the table as values: an enumerator per entry point, its
// name, and the ICD loader's own definition of each.
#pragma once

#include "OpenCLFunctions.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace cltest::detail {

enum class Fn : int {
#define QUORCL_FUNCTION_ENUMERATOR(R, name, params, args) name,
    QUORCL_OPENCL_FUNCTIONS(QUORCL_FUNCTION_ENUMERATOR)
#undef QUORCL_FUNCTION_ENUMERATOR
};

#define QUORCL_FUNCTION_ONE(R, name, params, args) +1
constexpr std::size_t functionCount = 0 QUORCL_OPENCL_FUNCTIONS(QUORCL_FUNCTION_ONE);
#undef QUORCL_FUNCTION_ONE

const char* functionName(Fn function);
// Throws std::invalid_argument for a name the layer does not define.
Fn functionByName(const std::string& name);

struct RealOpenCL {
#define QUORCL_REAL_POINTER(R, name, params, args) decltype(&::name) name = nullptr;
    QUORCL_OPENCL_FUNCTIONS(QUORCL_REAL_POINTER)
#undef QUORCL_REAL_POINTER
};

// The ICD loader, opened on first use. It is never closed: the module's static
// objects still release OpenCL objects while the process exits.
const RealOpenCL& realOpenCL();
bool realOpenCLOpened();

// The loader's own lists, read past the layer.
// The loader's platform list, with the platform the environment names first
// (kFirstPlatformVariable); the order of the rest is kept.
cl_int readRealPlatforms(std::vector<cl_platform_id>& platforms);
bool platformOrderChanged();
std::string readPlatformName(cl_platform_id platform);
cl_int readRealDevices(cl_platform_id platform, cl_device_type type, std::vector<cl_device_id>& devices);
// The byte count of kDeviceLocalMemVariable, read once; none when it is not set.
std::optional<cl_ulong> machineLocalMemSize();

}  // namespace cltest::detail
