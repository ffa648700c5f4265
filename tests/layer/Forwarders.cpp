// The OpenCL C API, defined in the test executable.
#include "Intercept.h"
#include "RealLibrary.h"

#include <cstdio>
#include <cstdlib>

namespace cltest::detail {

// intercept calls this before it counts or logs the call, when the lookup in the real library left
// a null pointer.
void missingFunction(Fn function) {
    std::fprintf(stderr, "OpenCL test layer: %s has no %s\n", realLibraryName(), functionName(function));
    std::abort();
}

}  // namespace cltest::detail

#ifdef _WIN32
#define QUORCL_LAYER_EXPORT __declspec(dllexport)
#else
#define QUORCL_LAYER_EXPORT __attribute__((visibility("default")))
#endif

// The args parameter carries its own parentheses, so make_tuple args is a complete call. Its order
// must match the parameters of the real pointer, which intercept calls with the unpacked tuple.
#define QUORCL_FORWARDER(R, name, params, args)                                           \
    extern "C" QUORCL_LAYER_EXPORT R CL_API_CALL name params {                            \
        return cltest::detail::intercept<cltest::detail::Fn::name>(                       \
            cltest::detail::realOpenCL().name, std::make_tuple args);                     \
    }
QUORCL_OPENCL_FUNCTIONS(QUORCL_FORWARDER)
