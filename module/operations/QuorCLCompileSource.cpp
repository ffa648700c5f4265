#include "operations/QuorCLCompileSource.h"

#include <utility>

#include "opencl/OpenCL.h"
#include "opencl/QuorCLContextAndDeviceProvider.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLInfoQuery.h"
#include "opencl/QuorCLOutcomeExceptions.h"
#include "opencl/QuorCLProgramBuild.h"
#include "opencl/QuorCLSerialisedDrivers.h"

namespace {

// The binaries of a built program, one per device. A binary whose query was
// refused stays empty, so nothing is ever copied from unwritten memory.
std::vector<std::vector<unsigned char>> QueryBinaries(const cl::Program& program) {
    cl_int status = CL_SUCCESS;
    const std::vector<std::size_t> sizes = QueryInfo<CL_PROGRAM_BINARY_SIZES>(program, &status);
    // Sized on the way in: OpenCL writes each binary into the memory given.
    std::vector<std::vector<unsigned char>> binaries(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) binaries[i].resize(sizes[i]);
    if (!binaries.empty() && QueryInfoInto<CL_PROGRAM_BINARIES>(&binaries, program) != CL_SUCCESS)
        binaries.clear();
    return binaries;
}

}  // namespace

std::vector<unsigned char> CompileSource(int platformIndex, int deviceIndex, std::string source,
                                         std::string& buildLog) {
    // Held until the program is released, on a driver that needs it.
    const QuorCLDeviceContext& pair = contextAndDeviceProvider.contextFor(platformIndex, deviceIndex);
    const QuorCLSerialisedDrivers::Work serialised = serialisedDrivers.workOn(pair.serialised);
    const cl::Context& context = pair.context;
    const cl::Device& device = pair.device;
    // The log is emptied only once the program exists: a failed creation
    // leaves the caller's log as it was.
    QuorCLBuiltProgram built = BuildProgram(context, device, QuorCLProgramBytes::Source(source),
                                            QuorCLBuildLogRead::kAlways);
    buildLog = std::move(built.log);
    ThrowIfCLError(built.status);
    const cl::Program& program = built.program;

    // The context holds one device, so the first binary is that device's.
    const std::vector<std::vector<unsigned char>> binaries = QueryBinaries(program);
    if (binaries.empty() || binaries[0].empty()) throw QuorCLSilentRuntimeError("no program binary");
    return binaries[0];
}
