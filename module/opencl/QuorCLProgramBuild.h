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

// A program made and built: the build's status, and the build log as the
// host shows it (line feeds turned into carriage returns; empty where it was
// not read or its query failed).
struct QuorCLBuiltProgram {
    cl::Program program;
    cl_int status = CL_SUCCESS;
    std::string log;
};

// Creates the program from the source text or the binary and builds it
// without options. A failed build is answered, not thrown: its status and
// log are in the result. Throws QuorCLError when creation fails,
// QuorCLSilentRuntimeError for an empty binary, before OpenCL is called, and
// QuorCLLibraryFailure for a driver that throws (CallOpenCL).
QuorCLBuiltProgram BuildProgram(const cl::Context& context, const cl::Device& device,
                                const QuorCLProgramBytes& bytes, QuorCLBuildLogRead logRead);

// The binaries of a built program, one per device of its context; none when
// the query is refused, and an empty one for a device that has none, so that
// nothing is ever copied from unwritten memory. Throws QuorCLLibraryFailure
// for a driver that throws.
std::vector<std::vector<unsigned char>> QueryProgramBinaries(const cl::Program& program);
