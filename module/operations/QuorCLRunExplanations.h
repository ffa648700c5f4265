// The lines that explain a refused kernel run from what the run asked and what
// the driver tells of its program, kernel and device: each is made by the
// check that refused the run, where it refuses it, and asks the driver only
// then. A fact the driver refuses to tell (or throws on) is left out of the
// line; none of them fails or replaces the refusal they explain.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "zeb/ZEBPlatform.h"
#include "opencl/OpenCL.h"

// The program has no kernel of that name (CL_INVALID_KERNEL_NAME): the name
// asked and the kernels it does have (CL_PROGRAM_KERNEL_NAMES), a bounded list.
std::string NoSuchKernelLine(const cl::Program& program, const std::string& kernelName);

// The work-group size has a 0 (the module's own refusal).
std::string ZeroWorkGroupLine(const cl::NDRange& local);

// The launch refused with `status` (CL_INVALID_WORK_GROUP_SIZE,
// CL_INVALID_WORK_ITEM_SIZE, CL_INVALID_GLOBAL_WORK_SIZE): the global and
// work-group sizes per dimension and the limit they break, from the kernel's
// CL_KERNEL_WORK_GROUP_SIZE and the device's CL_DEVICE_MAX_WORK_ITEM_SIZES.
std::string WorkSizesLine(const cl::Kernel& kernel, const cl::Device& device,
                          const cl::NDRange& global, const cl::NDRange& local);

// A global size beyond the range of size_t, as the user gave it.
std::string GlobalSizeBeyondTheAddressWidthLine(const double sizes[3]);

// The buffer of argument `position` could not be made: its bytes and the
// device's largest allocation (CL_DEVICE_MAX_MEM_ALLOC_SIZE); `what` names the
// buffer ("its buffer", "its staging buffer").
std::string BufferRefusedLine(const cl::Device& device, std::size_t position, waveHndl wave,
                              int word, const char* what, std::size_t bytes);

// The copy of argument `position` into its buffer or back out of it failed for
// want of memory; `direction` is "in" or "back". Its bytes and the device's
// largest allocation, as for a buffer that could not be made.
std::string CopyRefusedLine(const cl::Device& device, std::size_t position, waveHndl wave,
                            int word, const char* direction, std::size_t bytes);
