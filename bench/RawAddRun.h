// One run of the add kernel in hand-written OpenCL, step for step what the
// module does for it: program from the binary or source, build, kernel, two
// buffers, two non-blocking writes, arguments, kernel, two non-blocking reads,
// one finish, and every object released; or the same from a program built
// once and kept.
#pragma once

#include <CL/cl.h>

#include <string>
#include <vector>

#include "BenchModule.h"
#include "RawOpenCL.h"

namespace bench {

struct RawProgram {
    const std::vector<unsigned char>* binary;  // null: from source
    const std::string* source;
};

// The program of the add kernel from its binary or source, built; the caller
// releases it.
inline cl_program buildRawAddProgram(cl_context context, cl_device_id device, const RawProgram& p) {
    cl_int status = CL_SUCCESS;
    cl_program program;
    if (p.binary) {
        const size_t length = p.binary->size();
        const unsigned char* bytes = p.binary->data();
        program = clCreateProgramWithBinary(context, 1, &device, &length, &bytes, nullptr, &status);
        check(status, "clCreateProgramWithBinary");
    } else {
        const char* text = p.source->c_str();
        const size_t length = p.source->size();
        program = clCreateProgramWithSource(context, 1, &text, &length, &status);
        check(status, "clCreateProgramWithSource");
    }
    check(clBuildProgram(program, 0, nullptr, nullptr, nullptr, nullptr), "clBuildProgram");
    return program;
}

// One run from a built program: what a careful loop that keeps its program
// does per call.
inline void runRawAddWithProgram(cl_context context, cl_command_queue queue, cl_program program,
                                 float* a, float* b, size_t n) {
    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(program, kAddKernelName, &status);
    check(status, "clCreateKernel");
    const size_t bytes = n * sizeof(float);
    cl_mem bufferA = clCreateBuffer(context, 0, bytes, nullptr, &status);
    check(status, "clCreateBuffer");
    cl_mem bufferB = clCreateBuffer(context, 0, bytes, nullptr, &status);
    check(status, "clCreateBuffer");
    check(clEnqueueWriteBuffer(queue, bufferA, CL_FALSE, 0, bytes, a, 0, nullptr, nullptr),
          "clEnqueueWriteBuffer");
    check(clEnqueueWriteBuffer(queue, bufferB, CL_FALSE, 0, bytes, b, 0, nullptr, nullptr),
          "clEnqueueWriteBuffer");
    check(clSetKernelArg(kernel, 0, sizeof(cl_mem), &bufferA), "clSetKernelArg");
    check(clSetKernelArg(kernel, 1, sizeof(cl_mem), &bufferB), "clSetKernelArg");
    const size_t global[3] = {n, 1, 1};
    check(clEnqueueNDRangeKernel(queue, kernel, 3, nullptr, global, nullptr, 0, nullptr, nullptr),
          "clEnqueueNDRangeKernel");
    check(clEnqueueReadBuffer(queue, bufferA, CL_FALSE, 0, bytes, a, 0, nullptr, nullptr),
          "clEnqueueReadBuffer");
    check(clEnqueueReadBuffer(queue, bufferB, CL_FALSE, 0, bytes, b, 0, nullptr, nullptr),
          "clEnqueueReadBuffer");
    check(clFinish(queue), "clFinish");
    clReleaseMemObject(bufferB);
    clReleaseMemObject(bufferA);
    clReleaseKernel(kernel);
}

// One run that builds its program, as the module does without its cache.
inline void runRawAdd(cl_context context, cl_device_id device, cl_command_queue queue,
                      const RawProgram& p, float* a, float* b, size_t n) {
    cl_program program = buildRawAddProgram(context, device, p);
    runRawAddWithProgram(context, queue, program, a, b, n);
    clReleaseProgram(program);
}

}  // namespace bench
