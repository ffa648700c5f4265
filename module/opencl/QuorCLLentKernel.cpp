#include "opencl/QuorCLLentKernel.h"

#include <utility>

#include "opencl/QuorCLError.h"
#include "opencl/QuorCLInfoQuery.h"
#include "opencl/QuorCLLibraryCall.h"
#include "opencl/QuorCLProgramCache.h"

namespace {

cl::Kernel CreateKernel(const cl::Program& program, const std::string& name) {
    cl_int status = CL_SUCCESS;
    cl::Kernel kernel = CallOpenCL(
        "clCreateKernel", [&] { return cl::Kernel(program, name.c_str(), &status); });
    ThrowIfCLError(status);
    return kernel;
}

}  // namespace

QuorCLLentKernel::QuorCLLentKernel(std::shared_ptr<QuorCLKeptProgram> lentProgram,
                                   const std::string& name, std::size_t argumentCount)
    : program(std::move(lentProgram)) {
    if (program->keepsKernels && programCache.borrowKernel(*program, name, argumentCount, lent)) {
        keepable = true;
        return;
    }
    lent.name = name;
    lent.kernel = CreateKernel(program->program, name);
    if (!program->keepsKernels) return;
    // Asked once, for every later run that borrows the kernel. A run with
    // fewer arguments than parameters keeps its kernel to itself.
    lent.facts.argumentCount = QueryInfo<CL_KERNEL_NUM_ARGS>(lent.kernel);
    keepable = lent.facts.argumentCount <= argumentCount;
}

QuorCLLentKernel::~QuorCLLentKernel() {
    if (!keepable) return;
    try {
        programCache.returnKernel(*program, std::move(lent));
    } catch (...) {
        // Not kept: released with this loan.
    }
}

cl_ulong KernelLocalMemoryBytes(QuorCLLentKernel& kernel, const cl::Device& device,
                                const QuorCLLocalArguments& localArguments) {
    QuorCLKernelFacts* facts = kernel.facts();
    if (facts != nullptr && facts->localMemoryKnown && facts->localMemoryArguments == localArguments)
        return facts->localMemoryBytes;
    const cl_ulong bytes = QueryInfo<CL_KERNEL_LOCAL_MEM_SIZE>(kernel.kernel(), device);
    if (facts != nullptr) {
        facts->localMemoryKnown = true;
        facts->localMemoryBytes = bytes;
        facts->localMemoryArguments = localArguments;
    }
    return bytes;
}
