// Requests that a conforming OpenCL implementation refuses and a driver the
// module runs on does not: the driver crashes, hangs, aborts the host or runs
// what it should refuse. Each guard refuses its request with the status a
// conforming implementation gives before the driver sees it, with the line
// that explains it (QuorCLExplainedError), or QuorCLError where it has none.
#pragma once

#include <cstddef>
#include <vector>

#include "opencl/OpenCL.h"
#include "operations/QuorCLArgumentExplanations.h"

// A zero in the work-group size: PoCL divides by it or waits for ever.
// CL_INVALID_WORK_GROUP_SIZE.
void RefuseZeroWorkGroupSize(const cl::NDRange& local);

// The two checks of local memory compare with the device's local memory in
// bytes (DeviceLocalMemoryBytes, QuorCLContextAndDeviceProvider.h).

// Local-memory arguments that together need more than the device has: PoCL
// aborts or overruns its local memory, and Oclgrind's clSetKernelArg throws
// for a size it cannot allocate. Needs only the sizes, so it runs before any
// argument is set; the sum saturates (PoCL's own may wrap around).
// CL_OUT_OF_RESOURCES.
void RefuseLocalArgumentsBeyondTheDevice(cl_ulong deviceBytes,
                                         const std::vector<QuorCLPassedArgument>& localArguments);

// The kernel's local memory, as the kernel answers once its arguments are
// set (KernelLocalMemoryBytes, QuorCLLentKernel.h), beyond the device's.
// CL_OUT_OF_RESOURCES.
void RefuseKernelLocalMemoryBeyondTheDevice(cl_ulong kernelBytes, cl_ulong deviceBytes);
