#include "RealLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace cltest::detail {

void* openRealLibrary() {
    // The handle's own scope, not RTLD_NEXT: the executable's definitions come
    // first in the global scope and would find this layer again.
    void* loader = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (loader == nullptr) {
        std::fprintf(stderr, "OpenCL test layer: cannot open libOpenCL.so.1: %s\n", dlerror());
        std::abort();
    }
    return loader;
}

void* realLibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

const char* realLibraryName() { return "libOpenCL.so.1"; }

bool setRealLibraryEnvironment(const char* name, const std::string& value) {
    return setenv(name, value.c_str(), 1) == 0;
}

}  // namespace cltest::detail
