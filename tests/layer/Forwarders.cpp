// The OpenCL C API, defined in the test executable.
#include "Intercept.h"

#include <cstdio>
#include <cstdlib>

namespace cltest::detail {

void missingFunction(Fn function) {
    std::fprintf(stderr, "OpenCL test layer: libOpenCL.so.1 has no %s\n", functionName(function));
    std::abort();
}

}  // namespace cltest::detail

#define QUORCL_FORWARDER(R, name, params, args)                                           \
    extern "C" __attribute__((visibility("default"))) R CL_API_CALL name params {         \
        return cltest::detail::intercept<cltest::detail::Fn::name>(                       \
            cltest::detail::realOpenCL().name, std::make_tuple args);                     \
    }
QUORCL_OPENCL_FUNCTIONS(QUORCL_FORWARDER)
