#include "opencl/QuorCLProgramBuild.h"

#include "opencl/QuorCLBuildLog.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLInfoQuery.h"
#include "opencl/QuorCLLibraryCall.h"
#include "opencl/QuorCLOutcomeExceptions.h"

namespace {

cl::Program CreateProgram(const cl::Context& context, const cl::Device& device,
                          const QuorCLProgramBytes& bytes) {
    cl_int status = CL_SUCCESS;
    if (!bytes.fromBinary) {
        const char* text = bytes.bytes.data();
        const std::size_t length = bytes.bytes.size();
        // The wrapper takes over the new reference and releases it later. The length is passed
        // because the viewed text need not end in a zero byte.
        cl::Program program(CallOpenCL("clCreateProgramWithSource", [&] {
            return clCreateProgramWithSource(context(), 1, &text, &length, &status);
        }));
        ThrowIfCLError(status);
        return program;
    }
    if (bytes.bytes.empty()) throw QuorCLSilentRuntimeError("empty program binary");
    const cl_device_id deviceId = device();
    const std::size_t length = bytes.bytes.size();
    const unsigned char* binary = reinterpret_cast<const unsigned char*>(bytes.bytes.data());
    cl::Program program(CallOpenCL("clCreateProgramWithBinary", [&] {
        return clCreateProgramWithBinary(context(), 1, &deviceId, &length, &binary, nullptr, &status);
    }));
    ThrowIfCLError(status);
    return program;
}

}  // namespace

QuorCLBuiltProgram BuildProgram(const cl::Context& context, const cl::Device& device,
                                const QuorCLProgramBytes& bytes, QuorCLBuildLogRead logRead,
                                QuorCLParameterInformation information) {
    QuorCLBuiltProgram built;
    built.program = CreateProgram(context, device, bytes);
    const bool asked = !bytes.fromBinary && information == QuorCLParameterInformation::kAsked;
    const char* options = asked ? "-cl-kernel-arg-info" : nullptr;
    built.status = CallOpenCL("clBuildProgram", [&] {
        return clBuildProgram(built.program(), 0, nullptr, options, nullptr, nullptr);
    });
    if (logRead == QuorCLBuildLogRead::kAlways || built.status != CL_SUCCESS)
        built.log = GetBuildLogForHost(built.program, device);
    return built;
}

std::vector<std::vector<unsigned char>> QueryProgramBinaries(const cl::Program& program) {
    cl_int status = CL_SUCCESS;
    const std::vector<std::size_t> sizes = QueryInfo<CL_PROGRAM_BINARY_SIZES>(program, &status);
    // Sized on the way in: OpenCL writes each binary into the memory given.
    std::vector<std::vector<unsigned char>> binaries(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) binaries[i].resize(sizes[i]);
    if (!binaries.empty() && QueryInfoInto<CL_PROGRAM_BINARIES>(&binaries, program) != CL_SUCCESS)
        binaries.clear();
    return binaries;
}
