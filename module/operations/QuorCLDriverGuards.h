// Requests that a conforming OpenCL implementation refuses and a driver the
// module runs on does not: the driver crashes, hangs, aborts the host or runs
// what it should refuse. Each guard refuses its request with the status a
// conforming implementation gives (QuorCLError) before the driver sees it.
#pragma once

#include <cstddef>
#include <vector>

#include "opencl/OpenCL.h"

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
                                         const std::vector<std::size_t>& localArgumentBytes);

// The kernel's local memory, as the kernel answers once its arguments are
// set, beyond the device's. CL_OUT_OF_RESOURCES.
void RefuseKernelLocalMemoryBeyondTheDevice(const cl::Kernel& kernel, const cl::Device& device,
                                            cl_ulong deviceBytes);

// A binary that carries PoCL's mark and whose own declared sizes run past its
// end (a file saved and loaded back short): PoCL reads past the end and
// aborts on an assertion. Other binaries pass untouched. CL_INVALID_BINARY.
// The bytes are read where they lie (a binary wave's own data).
void RefuseTruncatedPoCLBinary(const unsigned char* binary, std::size_t size);
