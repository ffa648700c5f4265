#include "opencl/QuorCLProgramBuild.h"

#include "opencl/QuorCLBuildLog.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLLibraryCall.h"
#include "opencl/QuorCLOutcomeExceptions.h"

namespace {

cl::Program CreateProgram(const cl::Context& context, const cl::Device& device,
                          const QuorCLProgramBytes& bytes) {
    cl_int status = CL_SUCCESS;
    if (!bytes.fromBinary) {
        const char* text = bytes.bytes.data();
        const std::size_t length = bytes.bytes.size();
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
                                const QuorCLProgramBytes& bytes, QuorCLBuildLogRead logRead) {
    QuorCLBuiltProgram built;
    built.program = CreateProgram(context, device, bytes);
    built.status = CallOpenCL("clBuildProgram", [&] {
        return clBuildProgram(built.program(), 0, nullptr, nullptr, nullptr, nullptr);
    });
    if (logRead == QuorCLBuildLogRead::kAlways || built.status != CL_SUCCESS)
        built.log = GetBuildLogForHost(built.program, device);
    return built;
}
