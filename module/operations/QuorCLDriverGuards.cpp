#include "operations/QuorCLDriverGuards.h"

#include <limits>

#include "opencl/QuorCLError.h"
#include "opencl/QuorCLInfoQuery.h"

void RefuseZeroWorkGroupSize(const cl::NDRange& local) {
    for (cl_uint d = 0; d < local.dimensions(); ++d)
        if (local.get()[d] == 0) throw QuorCLError{CL_INVALID_WORK_GROUP_SIZE};
}

void RefuseLocalArgumentsBeyondTheDevice(cl_ulong deviceBytes,
                                         const std::vector<std::size_t>& localArgumentBytes) {
    constexpr cl_ulong kMostBytes = std::numeric_limits<cl_ulong>::max();
    cl_ulong argumentBytes = 0;
    for (const std::size_t bytes : localArgumentBytes)
        argumentBytes = bytes > kMostBytes - argumentBytes ? kMostBytes : argumentBytes + bytes;
    if (argumentBytes > deviceBytes) throw QuorCLError{CL_OUT_OF_RESOURCES};
}

void RefuseKernelLocalMemoryBeyondTheDevice(const cl::Kernel& kernel, const cl::Device& device,
                                            cl_ulong deviceBytes) {
    if (QueryInfo<CL_KERNEL_LOCAL_MEM_SIZE>(kernel, device) > deviceBytes)
        throw QuorCLError{CL_OUT_OF_RESOURCES};
}
