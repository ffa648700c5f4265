// Hand-written OpenCL through the C interface, for comparison with the module:
// the first device of the first platform (the module's platform 0, device 0),
// with one context and one in-order queue made once and kept.
#pragma once

#include <CL/cl.h>

#include <stdexcept>
#include <string>

namespace bench {

inline void check(cl_int status, const char* call) {
    if (status != CL_SUCCESS)
        throw std::runtime_error(std::string(call) + " returned " + std::to_string(status));
}

class RawOpenCL {
public:
    RawOpenCL() {
        check(clGetPlatformIDs(1, &platform, nullptr), "clGetPlatformIDs");
        check(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr), "clGetDeviceIDs");
        cl_int status = CL_SUCCESS;
        context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
        check(status, "clCreateContext");
        queue = clCreateCommandQueue(context, device, 0, &status);
        check(status, "clCreateCommandQueue");
    }
    ~RawOpenCL() {
        clReleaseCommandQueue(queue);
        clReleaseContext(context);
    }
    RawOpenCL(const RawOpenCL&) = delete;
    RawOpenCL& operator=(const RawOpenCL&) = delete;

    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
};

}  // namespace bench
