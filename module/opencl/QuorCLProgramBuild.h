// Program creation and build for one (context, device) pair, and the
// binaries a build made: the context holds that one device, and the program
// is made and built for it alone.
#pragma once

#include <string>
#include <vector>

#include "opencl/OpenCL.h"
#include "opencl/QuorCLProgramBytes.h"

// When the build log is read: a kernel run shows it only when the build
// fails, compilation hands it back every time.
enum class QuorCLBuildLogRead { kOnFailure, kAlways };

// Whether a build from source asks the compiler to keep every kernel's
// parameter declarations (-cl-kernel-arg-info), which some drivers tell only
// then (QuorCLKernelParameters.h). A run's build asks for them: its log is
// read only when the build fails, which the option does not change. A
// compilation does not: Intel's runtime names the option in the log of a
// build that succeeds, and its binaries keep no declarations either way. A
// build from a binary takes no options.
enum class QuorCLParameterInformation { kAsked, kNotAsked };

// A program made and built: the build's status, and the build log as the
// host shows it (line feeds turned into carriage returns; empty where it was
// not read or its query failed). A run's program (QuorCLProgramCache) comes
// with what is known of its kernels (QuorCLKeptProgram.h).
struct QuorCLBuiltProgram {
    cl::Program program;
    cl_int status = CL_SUCCESS;
    std::string log;
};

// Creates the program from the source text or the binary and builds it,
// with -cl-kernel-arg-info alone where a build from source asks for it. A
// failed build is answered, not thrown: its status and log are in the
// result. Throws QuorCLError when creation fails,
// QuorCLSilentRuntimeError for an empty binary, before OpenCL is called, and
// QuorCLLibraryFailure for a driver that throws (CallOpenCL).
QuorCLBuiltProgram BuildProgram(const cl::Context& context, const cl::Device& device,
                                const QuorCLProgramBytes& bytes, QuorCLBuildLogRead logRead,
                                QuorCLParameterInformation information);

// The binaries of a built program, one per device of its context; none when
// the query is refused, and an empty one for a device that has none, so that
// nothing is ever copied from unwritten memory. Throws QuorCLLibraryFailure
// for a driver that throws.
std::vector<std::vector<unsigned char>> QueryProgramBinaries(const cl::Program& program);
