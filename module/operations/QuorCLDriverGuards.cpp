#include "operations/QuorCLDriverGuards.h"

#include <limits>

#include "opencl/QuorCLError.h"
#include "opencl/QuorCLOutcomeExceptions.h"
#include "operations/QuorCLRunExplanations.h"

void RefuseZeroWorkGroupSize(const cl::NDRange& local) {
    for (cl_uint d = 0; d < local.dimensions(); ++d)
        if (local.get()[d] == 0)
            throw QuorCLExplainedError(CL_INVALID_WORK_GROUP_SIZE, ZeroWorkGroupLine(local));
}

void RefuseLocalArgumentsBeyondTheDevice(cl_ulong deviceBytes,
                                         const std::vector<QuorCLPassedArgument>& localArguments) {
    constexpr cl_ulong kMostBytes = std::numeric_limits<cl_ulong>::max();
    cl_ulong argumentBytes = 0;
    for (const QuorCLPassedArgument& a : localArguments)
        argumentBytes = a.bytes > kMostBytes - argumentBytes ? kMostBytes : argumentBytes + a.bytes;
    if (argumentBytes > deviceBytes)
        throw QuorCLExplainedError(
            CL_OUT_OF_RESOURCES,
            LocalArgumentsBeyondTheDeviceLine(localArguments, argumentBytes, deviceBytes));
}

void RefuseKernelLocalMemoryBeyondTheDevice(cl_ulong kernelBytes, cl_ulong deviceBytes) {
    if (kernelBytes > deviceBytes)
        throw QuorCLExplainedError(CL_OUT_OF_RESOURCES,
                                   KernelLocalMemoryBeyondTheDeviceLine(kernelBytes, deviceBytes));
}
