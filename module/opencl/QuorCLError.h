// A failed OpenCL call: exactly one OpenCL status and nothing else. Thrown by
// value, caught by reference at an operation's boundary.
#pragma once

#include "opencl/OpenCL.h"

struct QuorCLError {
    cl_int code;
};

inline void ThrowIfCLError(cl_int status) {
    if (status != CL_SUCCESS) throw QuorCLError{status};
}
