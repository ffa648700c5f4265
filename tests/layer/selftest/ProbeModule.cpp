// Loaded with dlopen by the transparency test: its OpenCL calls must reach
// the layer defined in the executable, as the module's do.
#include <CL/cl.h>

extern "C" __attribute__((visibility("default"))) cl_int probeCountPlatforms(cl_uint* count) {
    return clGetPlatformIDs(0, nullptr, count);
}
