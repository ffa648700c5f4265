// The lines that explain a refused kernel argument: the argument by its
// position, its wave by name, type, points and memory-flag word, how the run
// passed it, and what is wrong in words, with the kernel's parameter
// declaration where the driver tells it (QuorCLKernelParameters.h). Made by
// the check that refused the argument, and only then.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "zeb/ZEBPlatform.h"
#include "opencl/OpenCL.h"

// How a run passes an argument to the kernel.
enum class QuorCLPassedAs { kBuffer, kValue, kLocalMemory };

// One argument as a run passes it: what its line names.
struct QuorCLPassedArgument {
    std::size_t position;
    waveHndl wave;
    int word;
    QuorCLPassedAs passedAs;
    std::size_t bytes;  // of its buffer, its value or its local memory
};

// The argument refused with `status` (by clSetKernelArg, whatever the code,
// or by the module's own check of a local argument under 1 byte).
std::string ArgumentRefusedLine(const cl::Kernel& kernel, const std::string& kernelName,
                                const QuorCLPassedArgument& argument, cl_int status);

// A buffer's word with more than one access bit.
std::string TwoAccessBitsLine(std::size_t position, waveHndl wave, int word);

// The local-memory arguments together ask more than the device's local
// memory; `total` is their sum, saturated at the largest cl_ulong.
std::string LocalArgumentsBeyondTheDeviceLine(const std::vector<QuorCLPassedArgument>& locals,
                                              cl_ulong total, cl_ulong deviceBytes);

// The kernel's local memory, its arguments counted, beyond the device's.
std::string KernelLocalMemoryBeyondTheDeviceLine(cl_ulong kernelBytes, cl_ulong deviceBytes);

// The launch refused for a missing argument value (CL_INVALID_KERNEL_ARGS):
// the kernel's parameters (CL_KERNEL_NUM_ARGS) against the waves given.
std::string ParameterCountLine(const cl::Kernel& kernel, const std::string& kernelName,
                               std::size_t waves);
