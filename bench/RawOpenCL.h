// Hand-written OpenCL through the C interface, for comparison with the module:
// the benchmark's platform and device (BenchPlatform.h), the module's too,
// with one context and one in-order queue made once and kept, and on request
// one more queue for each host thread.
#pragma once

#include <CL/cl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "BenchPlatform.h"

namespace bench {

inline void check(cl_int status, const char* call) {
    if (status != CL_SUCCESS)
        throw std::runtime_error(std::string(call) + " returned " + std::to_string(status));
}

class RawOpenCL {
public:
    RawOpenCL() {
        const BenchTarget& target = benchTarget();
        platform = target.platform;
        device = target.device;
        cl_int status = CL_SUCCESS;
        context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
        check(status, "clCreateContext");
        queue = clCreateCommandQueue(context, device, 0, &status);
        check(status, "clCreateCommandQueue");
    }
    ~RawOpenCL() {
        for (cl_command_queue q : threadQueues) clReleaseCommandQueue(q);
        clReleaseCommandQueue(queue);
        clReleaseContext(context);
    }
    // A queue of its own for each of `count` host threads, made once.
    const std::vector<cl_command_queue>& queuesForThreads(int count) {
        while (static_cast<int>(threadQueues.size()) < count) {
            cl_int status = CL_SUCCESS;
            threadQueues.push_back(clCreateCommandQueue(context, device, 0, &status));
            check(status, "clCreateCommandQueue");
        }
        return threadQueues;
    }

    RawOpenCL(const RawOpenCL&) = delete;
    RawOpenCL& operator=(const RawOpenCL&) = delete;

    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;

private:
    std::vector<cl_command_queue> threadQueues;
};

}  // namespace bench
