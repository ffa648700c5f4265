// Program creation and build for one (context, device) pair: the context
// holds that one device, and the program is made and built for it alone.
#pragma once

#include <string>
#include <vector>

#include "opencl/OpenCL.h"

// Creates the program from source text or from a device binary (exactly one
// of source and binary is non-null) and builds it without options. Where the
// build log goes differs by caller: with keptLog, it is cleared before the
// build and holds the log afterwards, whether the build succeeded or not
// (compilation hands it back); without, a failed build's log is printed with
// one ZEBNotice (a kernel run shows it in the history). Throws QuorCLError
// when creation or build fails (after creation fails keptLog is untouched),
// QuorCLSilentRuntimeError for an empty binary, before OpenCL is called.
cl::Program CreateAndBuildProgram(const cl::Context& context, const cl::Device& device,
                                  const std::string* source,
                                  const std::vector<unsigned char>* binary,
                                  std::string* keptLog);
