/*
 * Turns source text or a device binary into a built cl::Program. CreateProgram makes the unbuilt
 * program; CreateAndBuildProgram then builds it, delivers the log and only afterwards acts on the
 * build status. Both steps turn a bad status into a throw, so a program that is returned has been
 * built.
 */
#include "operations/QuorCLProgramBuild.h"

#include "zeb/ZEBSupport.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLLibraryCall.h"
#include "opencl/QuorCLOutcomes.h"
#include "operations/QuorCLBuildLog.h"

namespace {

cl::Program CreateProgram(const cl::Context& context, const cl::Device& device,
                          const std::string* source, const std::vector<unsigned char>* binary) {
    cl_int status = CL_SUCCESS;
    if (source != nullptr) {
        cl::Program program = CallOpenCL("clCreateProgramWithSource", [&] {
            return cl::Program(context, *source, false, &status);
        });
        ThrowIfCLError(status);
        return program;
    }
    // Reached only with source null, so binary must point to a vector here.
    if (binary->empty()) throw QuorCLSilentRuntimeError("empty program binary");
    const cl_device_id deviceId = device();
    const std::size_t length = binary->size();
    const unsigned char* bytes = binary->data();
    cl::Program program(CallOpenCL("clCreateProgramWithBinary", [&] {
        return clCreateProgramWithBinary(context(), 1, &deviceId, &length, &bytes, nullptr, &status);
    }));
    ThrowIfCLError(status);
    return program;
}

}  // namespace

cl::Program CreateAndBuildProgram(const cl::Context& context, const cl::Device& device,
                                  const std::string* source,
                                  const std::vector<unsigned char>* binary,
                                  std::string* keptLog) {
    cl::Program program = CreateProgram(context, device, source, binary);
    if (keptLog != nullptr) keptLog->clear();
    const cl_int status = CallOpenCL("clBuildProgram", [&] {
        return clBuildProgram(program(), 0, nullptr, nullptr, nullptr, nullptr);
    });
    // The log is fetched before ThrowIfCLError: the throw would destroy program, and with it the
    // means of reading why the build failed.
    if (keptLog != nullptr)
        *keptLog = GetBuildLogForHost(program, device);
    else if (status != CL_SUCCESS)
        ZEBNotice(GetBuildLogForHost(program, device).c_str());
    ThrowIfCLError(status);
    return program;
}
