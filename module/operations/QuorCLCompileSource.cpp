#include "operations/QuorCLCompileSource.h"

#include <utility>

#include "opencl/OpenCL.h"
#include "opencl/QuorCLContextAndDeviceProvider.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLOutcomeExceptions.h"
#include "opencl/QuorCLProgramBuild.h"
#include "opencl/QuorCLSerialisedDrivers.h"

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
                                            QuorCLBuildLogRead::kAlways,
                                            QuorCLParameterInformation::kNotAsked);
    buildLog = std::move(built.log);
    ThrowIfCLError(built.status);
    const cl::Program& program = built.program;

    // The context holds one device, so the first binary is that device's.
    const std::vector<std::vector<unsigned char>> binaries = QueryProgramBinaries(program);
    if (binaries.empty() || binaries[0].empty()) throw QuorCLSilentRuntimeError("no program binary");
    return binaries[0];
}
