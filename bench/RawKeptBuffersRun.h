// One run of a kernel over several waves in hand-written OpenCL, the steps of
// a module run from a kept program (kernel, the copies each wave's
// memory-flag word asks for, plain or staged through a mapped buffer,
// arguments, kernel, one finish), with its buffers made once and kept between
// runs, or made and released in every run as the module does without its
// buffer pool; and the floor of such a loop, its kernel kept too with its
// arguments set once. Words over the wave's own memory (0x08) are not covered.
#pragma once

#include <CL/cl.h>

#include <cstring>
#include <utility>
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

// The copies into the buffers that each argument's word asks for, plain or staged.
inline void copyRawArgumentsIn(cl_command_queue queue, const std::vector<RawArgument>& arguments, size_t bytes,
                               const RawRunBuffers& b) {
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
}

// The kernel over workItems, the copies back each word asks for, one finish.
inline void runRawKernelAndCopyBack(cl_command_queue queue, cl_kernel kernel, size_t workItems,
                                    const std::vector<RawArgument>& arguments, size_t bytes,
                                    const RawRunBuffers& b) {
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
}

inline void setRawArguments(cl_kernel kernel, const RawRunBuffers& b) {
    for (size_t i = 0; i < b.own.size(); ++i)
        check(clSetKernelArg(kernel, static_cast<cl_uint>(i), sizeof(cl_mem), &b.own[i]), "clSetKernelArg");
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
    copyRawArgumentsIn(queue, arguments, bytes, b);
    setRawArguments(kernel, b);
    runRawKernelAndCopyBack(queue, kernel, workItems, arguments, bytes, b);
    if (kept == nullptr) releaseRawRunBuffers(made);
    clReleaseKernel(kernel);
}

// The floor of a per-call loop: program, kernel and buffers made once and the
// arguments set once, so that a call is the copies, the kernel and one finish.
class RawFloorLoop {
public:
    RawFloorLoop(cl_context context, cl_command_queue queue, cl_program program, const char* kernelName,
                 size_t workItems, std::vector<RawArgument> arguments, size_t bytes)
        : queue(queue), workItems(workItems), arguments(std::move(arguments)), bytes(bytes) {
        cl_int status = CL_SUCCESS;
        kernel = clCreateKernel(program, kernelName, &status);
        check(status, "clCreateKernel");
        buffers = makeRawRunBuffers(context, this->arguments, bytes);
        setRawArguments(kernel, buffers);
    }
    ~RawFloorLoop() {
        releaseRawRunBuffers(buffers);
        clReleaseKernel(kernel);
    }
    RawFloorLoop(const RawFloorLoop&) = delete;
    RawFloorLoop& operator=(const RawFloorLoop&) = delete;

    void run() {
        copyRawArgumentsIn(queue, arguments, bytes, buffers);
        runRawKernelAndCopyBack(queue, kernel, workItems, arguments, bytes, buffers);
    }

private:
    cl_command_queue queue;
    cl_kernel kernel = nullptr;
    size_t workItems;
    std::vector<RawArgument> arguments;
    size_t bytes;
    RawRunBuffers buffers;
};

}  // namespace bench
