// One run of a one-buffer kernel in hand-written OpenCL, step for step what
// the module does for a wave with a memory-flag word: program from the
// binary, build, kernel, the buffer (over the wave's memory with 0x08), the
// copy in (plain, or staged through a mapped buffer with 0x40), argument,
// kernel, the copy back (plain or staged) or, over the wave's memory, a map
// and unmap, one finish, and every object released.
#pragma once

#include <CL/cl.h>

#include <cstring>
#include <string>
#include <vector>

#include "RawOpenCL.h"

namespace bench {

// A bit of the memory-flag word that is not among the OpenCL flags runRawTransfer masks out for
// clCreateBuffer; it only chooses how the copies are made.
constexpr int kStagedTransfer = 0x40;

// The binary is borrowed, so the vector must outlive the run.
struct RawTransfer {
    const std::vector<unsigned char>* binary;
    const char* kernelName;
    size_t workItems;
    int word;  // the memory-flag word
};

namespace detail {

// The caller owns the returned buffer and releases it.
inline cl_mem stagingBuffer(cl_context context, size_t bytes) {
    cl_int status = CL_SUCCESS;
    cl_mem staging = clCreateBuffer(context, CL_MEM_ALLOC_HOST_PTR, bytes, nullptr, &status);
    check(status, "clCreateBuffer");
    return staging;
}

// With a non-blocking map the pointer comes back at once, but the bytes behind it may not be
// touched until the map command has completed.
inline void* mapBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, cl_map_flags flags,
                       size_t bytes) {
    cl_int status = CL_SUCCESS;
    void* memory = clEnqueueMapBuffer(queue, buffer, blocking, flags, 0, bytes, 0, nullptr, nullptr, &status);
    check(status, "clEnqueueMapBuffer");
    return memory;
}

}  // namespace detail

// No events are passed between the commands, so the order of copy in, kernel and copy back rests
// on the queue being in-order. `host` must hold at least `bytes` bytes.
inline void runRawTransfer(cl_context context, cl_device_id device, cl_command_queue queue,
                           const RawTransfer& t, void* host, size_t bytes) {
    cl_int status = CL_SUCCESS;
    const size_t length = t.binary->size();
    const unsigned char* image = t.binary->data();
    cl_program program = clCreateProgramWithBinary(context, 1, &device, &length, &image, nullptr, &status);
    check(status, "clCreateProgramWithBinary");
    check(clBuildProgram(program, 0, nullptr, nullptr, nullptr, nullptr), "clBuildProgram");
    cl_kernel kernel = clCreateKernel(program, t.kernelName, &status);
    check(status, "clCreateKernel");
    // Word 0x44 gives flags 0x04 and staged true: a staged copy in and no copy back. Word 0x42
    // gives 0x02: no copy in, a staged copy back. Word 0 copies both ways, plainly.
    const cl_mem_flags flags = t.word & (CL_MEM_READ_WRITE | CL_MEM_WRITE_ONLY | CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR);
    const bool overHost = (flags & CL_MEM_USE_HOST_PTR) != 0;
    const bool staged = (t.word & kStagedTransfer) != 0;
    cl_mem buffer = clCreateBuffer(context, flags, bytes, overHost ? host : nullptr, &status);
    check(status, "clCreateBuffer");

    if (!(flags & (CL_MEM_WRITE_ONLY | CL_MEM_USE_HOST_PTR))) {
        if (!staged) {
            check(clEnqueueWriteBuffer(queue, buffer, CL_FALSE, 0, bytes, host, 0, nullptr, nullptr),
                  "clEnqueueWriteBuffer");
        } else {
            cl_mem staging = detail::stagingBuffer(context, bytes);
            // Blocking, because memcpy writes through the pointer right away.
            void* mapped = detail::mapBuffer(queue, staging, CL_TRUE, CL_MAP_WRITE, bytes);
            std::memcpy(mapped, host, bytes);
            check(clEnqueueWriteBuffer(queue, buffer, CL_FALSE, 0, bytes, mapped, 0, nullptr, nullptr),
                  "clEnqueueWriteBuffer");
            // Queued behind the non-blocking write, so the mapping lasts until that write has read
            // it. The release below is only deferred: OpenCL keeps the buffer until the queued
            // commands using it have finished.
            check(clEnqueueUnmapMemObject(queue, staging, mapped, 0, nullptr, nullptr), "clEnqueueUnmapMemObject");
            clReleaseMemObject(staging);
        }
    }
    check(clSetKernelArg(kernel, 0, sizeof(cl_mem), &buffer), "clSetKernelArg");
    const size_t global[3] = {t.workItems, 1, 1};
    check(clEnqueueNDRangeKernel(queue, kernel, 3, nullptr, global, nullptr, 0, nullptr, nullptr),
          "clEnqueueNDRangeKernel");
    if (!(flags & (CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR))) {
        if (!staged) {
            check(clEnqueueReadBuffer(queue, buffer, CL_FALSE, 0, bytes, host, 0, nullptr, nullptr),
                  "clEnqueueReadBuffer");
        } else {
            cl_mem staging = detail::stagingBuffer(context, bytes);
            // Mapped for writing, since the read command below stores into this memory.
            void* mapped = detail::mapBuffer(queue, staging, CL_TRUE, CL_MAP_WRITE, bytes);
            // Blocking, unlike the plain read: memcpy needs the bytes now, so this also waits for
            // the kernel.
            check(clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, bytes, mapped, 0, nullptr, nullptr),
                  "clEnqueueReadBuffer");
            std::memcpy(host, mapped, bytes);
            check(clEnqueueUnmapMemObject(queue, staging, mapped, 0, nullptr, nullptr), "clEnqueueUnmapMemObject");
            clReleaseMemObject(staging);
        }
    } else if (overHost && !(flags & CL_MEM_READ_ONLY)) {
        // The pointer is never read here; the map is what makes the kernel's results visible in
        // `host`, and it may complete as late as clFinish.
        void* mapped = detail::mapBuffer(queue, buffer, CL_FALSE, CL_MAP_READ, bytes);
        check(clEnqueueUnmapMemObject(queue, buffer, mapped, 0, nullptr, nullptr), "clEnqueueUnmapMemObject");
    }
    // Completes the non-blocking commands, after which `host` holds the results and may be reused.
    check(clFinish(queue), "clFinish");
    clReleaseMemObject(buffer);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
}

}  // namespace bench
