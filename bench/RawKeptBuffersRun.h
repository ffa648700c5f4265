// One run of a kernel over several waves in hand-written OpenCL, the steps of
// a module run from a kept program (kernel, the copies each wave's
// memory-flag word asks for, plain or staged through a mapped buffer,
// arguments, kernel, one finish), with its buffers made once and kept between
// runs, or made and released in every run as the module does without its
// buffer pool. Words over the wave's own memory (0x08) are not covered.
#pragma once

#include <CL/cl.h>

#include <cstring>
#include <vector>

#include "RawOpenCL.h"
#include "RawTransferRun.h"

namespace bench {

struct RawArgument {
    void* host;
    int word;
};

// Each argument's buffer and, where staged, its staging buffers for the copy
// in and the copy back (null where there is none).
struct RawRunBuffers {
    std::vector<cl_mem> own, stagingIn, stagingBack;
};

namespace detail {

constexpr cl_mem_flags kBufferFlagBits = CL_MEM_READ_WRITE | CL_MEM_WRITE_ONLY | CL_MEM_READ_ONLY;

inline bool copiesIn(int word) { return !(word & (CL_MEM_WRITE_ONLY | CL_MEM_USE_HOST_PTR)); }
inline bool copiesBack(int word) { return !(word & (CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR)); }

}  // namespace detail

inline RawRunBuffers makeRawRunBuffers(cl_context context, const std::vector<RawArgument>& arguments,
                                       size_t bytes) {
    RawRunBuffers b;
    for (const RawArgument& a : arguments) {
        cl_int status = CL_SUCCESS;
        b.own.push_back(clCreateBuffer(context, a.word & detail::kBufferFlagBits, bytes, nullptr, &status));
        check(status, "clCreateBuffer");
        const bool staged = (a.word & kStagedTransfer) != 0;
        b.stagingIn.push_back(staged && detail::copiesIn(a.word) ? detail::stagingBuffer(context, bytes) : nullptr);
        b.stagingBack.push_back(staged && detail::copiesBack(a.word) ? detail::stagingBuffer(context, bytes) : nullptr);
    }
    return b;
}

inline void releaseRawRunBuffers(RawRunBuffers& b) {
    for (auto* list : {&b.own, &b.stagingIn, &b.stagingBack})
        for (cl_mem m : *list)
            if (m != nullptr) clReleaseMemObject(m);
    b = RawRunBuffers{};
}

// One run; `kept` null: the run makes its buffers and releases them.
inline void runRawWithBuffers(cl_context context, cl_command_queue queue, cl_program program,
                              const char* kernelName, size_t workItems,
                              const std::vector<RawArgument>& arguments, size_t bytes, RawRunBuffers* kept) {
    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(program, kernelName, &status);
    check(status, "clCreateKernel");
    RawRunBuffers made;
    if (kept == nullptr) made = makeRawRunBuffers(context, arguments, bytes);
    RawRunBuffers& b = kept != nullptr ? *kept : made;

    for (size_t i = 0; i < arguments.size(); ++i) {
        const RawArgument& a = arguments[i];
        if (!detail::copiesIn(a.word)) continue;
        if (b.stagingIn[i] == nullptr) {
            check(clEnqueueWriteBuffer(queue, b.own[i], CL_FALSE, 0, bytes, a.host, 0, nullptr, nullptr),
                  "clEnqueueWriteBuffer");
            continue;
        }
        void* mapped = detail::mapBuffer(queue, b.stagingIn[i], CL_TRUE, CL_MAP_WRITE, bytes);
        std::memcpy(mapped, a.host, bytes);
        check(clEnqueueWriteBuffer(queue, b.own[i], CL_FALSE, 0, bytes, mapped, 0, nullptr, nullptr),
              "clEnqueueWriteBuffer");
        check(clEnqueueUnmapMemObject(queue, b.stagingIn[i], mapped, 0, nullptr, nullptr),
              "clEnqueueUnmapMemObject");
    }
    for (size_t i = 0; i < arguments.size(); ++i)
        check(clSetKernelArg(kernel, static_cast<cl_uint>(i), sizeof(cl_mem), &b.own[i]), "clSetKernelArg");
    const size_t global[3] = {workItems, 1, 1};
    check(clEnqueueNDRangeKernel(queue, kernel, 3, nullptr, global, nullptr, 0, nullptr, nullptr),
          "clEnqueueNDRangeKernel");
    for (size_t i = 0; i < arguments.size(); ++i) {
        const RawArgument& a = arguments[i];
        if (!detail::copiesBack(a.word)) continue;
        if (b.stagingBack[i] == nullptr) {
            check(clEnqueueReadBuffer(queue, b.own[i], CL_FALSE, 0, bytes, a.host, 0, nullptr, nullptr),
                  "clEnqueueReadBuffer");
            continue;
        }
        void* mapped = detail::mapBuffer(queue, b.stagingBack[i], CL_TRUE, CL_MAP_WRITE, bytes);
        check(clEnqueueReadBuffer(queue, b.own[i], CL_TRUE, 0, bytes, mapped, 0, nullptr, nullptr),
              "clEnqueueReadBuffer");
        std::memcpy(a.host, mapped, bytes);
        check(clEnqueueUnmapMemObject(queue, b.stagingBack[i], mapped, 0, nullptr, nullptr),
              "clEnqueueUnmapMemObject");
    }
    check(clFinish(queue), "clFinish");
    if (kept == nullptr) releaseRawRunBuffers(made);
    clReleaseKernel(kernel);
}

}  // namespace bench
