// A kernel lent to one kernel run: a kept kernel of the run's program, or one
// made for the run. Given back when the run is over, unless the run spoiled
// it (an argument, the check of its local memory or the launch failed) or it
// was made for this run alone; such a kernel is released.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "opencl/OpenCL.h"
#include "opencl/QuorCLKeptProgram.h"

class QuorCLLentKernel {
public:
    // The kernel `name` of the program for a run with `argumentCount`
    // arguments. A kept kernel with more parameters than the run has
    // arguments is not lent: the run gets a kernel of its own, whose missing
    // arguments OpenCL finds unset at the launch, as it would in a run
    // without kept kernels; so does a run of a kernel whose parameter count
    // the driver does not tell. Throws QuorCLError (or QuorCLLibraryFailure)
    // when making the kernel fails.
    QuorCLLentKernel(std::shared_ptr<QuorCLKeptProgram> program, const std::string& name,
                     std::size_t argumentCount);
    ~QuorCLLentKernel();
    QuorCLLentKernel(const QuorCLLentKernel&) = delete;
    QuorCLLentKernel& operator=(const QuorCLLentKernel&) = delete;

    const cl::Kernel& kernel() const { return lent.kernel; }
    // What is known of the program's kernel of this name (valid while the
    // program is held).
    QuorCLKnownKernel& known() const { return *knownKernel; }
    // The kernel's kept facts; null for a kernel made for this run alone.
    QuorCLKernelFacts* facts() { return keepable ? &lent.facts : nullptr; }
    // The kernel is released after the run, not kept.
    void spoil() { keepable = false; }

private:
    std::shared_ptr<QuorCLKeptProgram> program;
    QuorCLKeptKernel lent;
    QuorCLKnownKernel* knownKernel = nullptr;
    bool keepable = false;
};

// The kernel's CL_KERNEL_LOCAL_MEM_SIZE on the device with these local
// arguments set: the kept answer where it was given for the same arguments,
// else asked (and kept where the kernel keeps facts). Throws QuorCLError.
cl_ulong KernelLocalMemoryBytes(QuorCLLentKernel& kernel, const cl::Device& device,
                                const QuorCLLocalArguments& localArguments);
