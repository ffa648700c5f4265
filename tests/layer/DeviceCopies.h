// Buffers with memory of their own on a device that does not share host
// memory: while the discrete mode is on, a CL_MEM_USE_HOST_PTR buffer is made
// as a plain buffer filled from the host's memory, and the two are synced only
// where OpenCL promises it (creation, map, unmap after a map for writing).
// A device copy lives as long as its buffer, whatever the mode does later.
#pragma once

#include "Answers.h"

#include <cstddef>

namespace cltest::detail {

bool discreteMemoryOn();
std::size_t liveDeviceCopies();

template <>
struct Answer<Fn::clCreateBuffer> {
    static cl_mem call(decltype(&::clCreateBuffer) real, cl_context context, cl_mem_flags flags,
                       size_t size, void* hostPtr, cl_int* errcodeRet);
};

template <>
struct Answer<Fn::clEnqueueMapBuffer> {
    static void* call(decltype(&::clEnqueueMapBuffer) real, cl_command_queue queue, cl_mem buffer,
                      cl_bool blocking, cl_map_flags mapFlags, size_t offset, size_t size,
                      cl_uint numEvents, const cl_event* waitList, cl_event* event, cl_int* errcodeRet);
};

template <>
struct Answer<Fn::clEnqueueUnmapMemObject> {
    static cl_int call(decltype(&::clEnqueueUnmapMemObject) real, cl_command_queue queue, cl_mem memobj,
                       void* mapped, cl_uint numEvents, const cl_event* waitList, cl_event* event);
};

template <>
struct Answer<Fn::clReleaseMemObject> {
    static cl_int call(decltype(&::clReleaseMemObject) real, cl_mem memobj);
};

// CL_MEM_FLAGS and CL_MEM_HOST_PTR of a device copy are the caller's, as made.
template <>
struct Answer<Fn::clGetMemObjectInfo> {
    static cl_int call(decltype(&::clGetMemObjectInfo) real, cl_mem memobj, cl_mem_info param,
                       size_t size, void* value, size_t* sizeRet);
};

}  // namespace cltest::detail
