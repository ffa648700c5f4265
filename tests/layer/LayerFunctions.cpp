/*
 * Turns the function table into names and real library pointers, and reads platforms and devices
 * without passing through the layer's counting. The first realOpenCL call opens the library and
 * looks up each entry; later calls return the same table. readRealPlatforms fetches the handles,
 * then moves the platform named by the environment to the front. The chosen platform and the local
 * memory size are kept in function-local statics, so a later change of those variables does not
 * alter them.
 */
#include "LayerFunctions.h"
#include "layer/OpenCLTestLayer.h"
#include "RealLibrary.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace cltest::detail {
namespace {

// Built from the same table as Fn and in the same order, so an enumerator's value is the index of
// its name.
const char* const functionNames[] = {
#define QUORCL_FUNCTION_NAME(R, name, params, args) #name,
    QUORCL_OPENCL_FUNCTIONS(QUORCL_FUNCTION_NAME)
#undef QUORCL_FUNCTION_NAME
};

std::atomic<bool> opened{false};

const RealOpenCL* openRealOpenCL() {
    void* library = openRealLibrary();
    auto* real = new RealOpenCL;
// A symbol the library lacks leaves its pointer null; intercept checks for that when the function
// is called.
#define QUORCL_REAL_LOOKUP(R, name, params, args) \
    real->name = reinterpret_cast<decltype(real->name)>(realLibrarySymbol(library, #name));
    QUORCL_OPENCL_FUNCTIONS(QUORCL_REAL_LOOKUP)
#undef QUORCL_REAL_LOOKUP
    opened = true;
    return real;
}

}  // namespace

const char* functionName(Fn function) {
    return functionNames[static_cast<int>(function)];
}

Fn functionByName(const std::string& name) {
    for (std::size_t i = 0; i < functionCount; ++i)
        if (name == functionNames[i]) return static_cast<Fn>(i);
    throw std::invalid_argument("the OpenCL test layer defines no function " + name);
}

const RealOpenCL& realOpenCL() {
    // The static's initialisation runs once even when several threads make their first call
    // together; the others wait for the finished table.
    static const RealOpenCL* const real = openRealOpenCL();
    return *real;
}

// Only reads the flag, so asking does not itself open the library.
bool realOpenCLOpened() {
    return opened;
}

std::string readPlatformName(cl_platform_id platform) {
    // The zeroed last byte is never offered to the call, so the result is terminated. A failed
    // query that writes nothing gives an empty string.
    char name[256] = {};
    realOpenCL().clGetPlatformInfo(platform, CL_PLATFORM_NAME, sizeof name - 1, name, nullptr);
    return name;
}

namespace {

// The platform QUORCL_TEST_FIRST_PLATFORM names, found once in the loader's
// list; nullptr when the variable is not set. A name no platform has ends the
// program: its cases would run on another vendor than the one asked for.
cl_platform_id namedFirstPlatform(const std::vector<cl_platform_id>& loaderList) {
    static const cl_platform_id first = [&]() -> cl_platform_id {
        const char* wanted = std::getenv(kFirstPlatformVariable);
        if (wanted == nullptr || *wanted == '\0') return nullptr;
        for (cl_platform_id platform : loaderList)
            if (readPlatformName(platform) == wanted) return platform;
        std::fprintf(stderr, "OpenCL test layer: %s names \"%s\", and no platform has that name\n",
                     kFirstPlatformVariable, wanted);
        std::abort();
    }();
    return first;
}

}  // namespace

std::optional<cl_ulong> machineLocalMemSize() {
    static const std::optional<cl_ulong> bytes = []() -> std::optional<cl_ulong> {
        const char* text = std::getenv(kDeviceLocalMemVariable);
        if (text == nullptr || *text == '\0') return std::nullopt;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        // strtoull accepts a minus sign and wraps the value, so a leading one is refused
        // separately. "65536" is read to its end and accepted, while "64k" stops at the k and
        // aborts.
        if (*end != '\0' || *text == '-') {
            std::fprintf(stderr, "OpenCL test layer: %s is \"%s\", not a byte count\n",
                         kDeviceLocalMemVariable, text);
            std::abort();
        }
        return static_cast<cl_ulong>(value);
    }();
    return bytes;
}

bool platformOrderChanged() {
    const char* wanted = std::getenv(kFirstPlatformVariable);
    return wanted != nullptr && *wanted != '\0';
}

cl_int readRealPlatforms(std::vector<cl_platform_id>& platforms) {
    cl_uint count = 0;
    cl_int status = realOpenCL().clGetPlatformIDs(0, nullptr, &count);
    // A failed count query leaves the caller with an empty list and the failing status, not with
    // handles from before.
    platforms.assign(status == CL_SUCCESS ? count : 0, nullptr);
    if (status == CL_SUCCESS && count > 0)
        status = realOpenCL().clGetPlatformIDs(count, platforms.data(), nullptr);
    if (status == CL_SUCCESS && platformOrderChanged()) {
        // Rotating up to the named platform keeps the others in order: A, B, C with C named
        // becomes C, A, B, where a swap would give C, B, A.
        const auto first = std::find(platforms.begin(), platforms.end(), namedFirstPlatform(platforms));
        std::rotate(platforms.begin(), first, first + 1);
    }
    return status;
}

cl_int readRealDevices(cl_platform_id platform, cl_device_type type, std::vector<cl_device_id>& devices) {
    cl_uint count = 0;
    cl_int status = realOpenCL().clGetDeviceIDs(platform, type, 0, nullptr, &count);
    devices.assign(status == CL_SUCCESS ? count : 0, nullptr);
    if (status == CL_SUCCESS && count > 0)
        status = realOpenCL().clGetDeviceIDs(platform, type, count, devices.data(), nullptr);
    return status;
}

}  // namespace cltest::detail
