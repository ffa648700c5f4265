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
        knownKernel = &program->known->of(name, lent.kernel);
        keepable = true;
        return;
    }
    lent.name = name;
    lent.kernel = CreateKernel(program->program, name);
    // Asked of the driver once per kernel name of a kept program.
    knownKernel = &program->known->of(name, lent.kernel);
    if (!program->keepsKernels) return;
    // A run with fewer arguments than parameters keeps its kernel to itself.
    const QuorCLKernelParameters& parameters = knownKernel->parameters();
    lent.facts.argumentCount = parameters.count;
    keepable = parameters.countKnown && parameters.count <= argumentCount;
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
