// Every OpenCL call of the module goes through CallOpenCL, which names it: a
// C++ exception out of the driver (Oclgrind throws some, for sizes it cannot
// allocate) becomes QuorCLLibraryFailure for that call instead of an unknown
// exception, so that the operation can say which call failed.
#pragma once

#include "opencl/QuorCLOutcomeExceptions.h"

template <typename Call>
auto CallOpenCL(const char* function, Call&& call) -> decltype(call()) {
    try {
        return call();
    } catch (...) {
        throw QuorCLLibraryFailure(function);
    }
}
