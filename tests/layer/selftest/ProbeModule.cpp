// Loaded by the transparency test: its OpenCL calls must reach the layer
// defined in the executable, as the module's do.
#include <CL/cl.h>

#ifdef _WIN32
#define PROBE_EXPORT __declspec(dllexport)
#else
#define PROBE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" PROBE_EXPORT cl_int probeCountPlatforms(cl_uint* count) {
    return clGetPlatformIDs(0, nullptr, count);
}
