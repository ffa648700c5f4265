// The compiler's build log of a program for one device, as the host shows
// text: up to its first zero byte, every line feed turned into a carriage
// return. A failed query gives an empty log.
#pragma once

#include <string>

#include "opencl/OpenCL.h"
#include "opencl/QuorCLInfoQuery.h"
#include "opencl/QuorCLText.h"

inline std::string GetBuildLogForHost(const cl::Program& program, const cl::Device& device) {
    cl_int status = CL_SUCCESS;
    std::string log = QueryInfo<CL_PROGRAM_BUILD_LOG>(program, device, &status);
    log.resize(UpToFirstZeroByte(log).size());
    for (char& c : log)
        if (c == '\n') c = '\r';
    return log;
}
