// OpenCL.dll of a Windows test's folder. A Windows module binds its OpenCL
// calls to OpenCL.dll by name, not to the executable's definitions as on
// Linux; this library takes those calls and hands each to the function of the
// same name that the test executable exports: the layer (Forwarders.cpp).
#include "OpenCLFunctions.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

FARPROC layerFunction(const char* name) {
    FARPROC function = GetProcAddress(GetModuleHandleA(nullptr), name);
    if (function == nullptr) {
        std::fprintf(stderr, "OpenCL.dll of the test layer: the executable does not export %s\n", name);
        std::abort();
    }
    return function;
}

}  // namespace

#define QUORCL_FORWARD_TO_LAYER(R, name, params, args)                                              \
    extern "C" __declspec(dllexport) R CL_API_CALL name params {                                    \
        static const auto layer = reinterpret_cast<decltype(&::name)>(layerFunction(#name));        \
        return layer args;                                                                          \
    }
QUORCL_OPENCL_FUNCTIONS(QUORCL_FORWARD_TO_LAYER)
