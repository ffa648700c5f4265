// Windows: a module binds to OpenCL.dll by name, and the test's folder holds
// the layer's OpenCL.dll (OpenCLForwardingDll.cpp); the real library is
// opened from the system directory by its full path.
#include "RealLibrary.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace cltest::detail {

namespace {

// A module binds to the first library named OpenCL.dll that the process
// loaded, whichever folder it came from: the layer's must come first.
void loadForwardingLibrary() {
    char executable[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, executable, sizeof executable);
    std::string path(executable, length);
    path = path.substr(0, path.find_last_of("\\/") + 1) + "OpenCL.dll";
    if (LoadLibraryA(path.c_str()) == nullptr) {
        std::fprintf(stderr, "OpenCL test layer: cannot open %s (error %lu)\n", path.c_str(), GetLastError());
        std::abort();
    }
}

}  // namespace

void* openRealLibrary() {
    loadForwardingLibrary();
    char directory[MAX_PATH];
    const UINT length = GetSystemDirectoryA(directory, sizeof directory);
    const std::string path = std::string(directory, length) + "\\opencl.dll";
    HMODULE library = length == 0 ? nullptr : LoadLibraryA(path.c_str());
    if (library == nullptr) {
        std::fprintf(stderr, "OpenCL test layer: cannot open %s (error %lu)\n", path.c_str(), GetLastError());
        std::abort();
    }
    return reinterpret_cast<void*>(library);
}

void* realLibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

const char* realLibraryName() { return "opencl.dll"; }

// Under wine the system's opencl.dll hands the calls to the machine's own
// OpenCL, which read its environment when the program started: a variable set
// from here never reaches it. The test's environment must already hold it.
bool setRealLibraryEnvironment(const char* name, const std::string& value) {
    const char* current = std::getenv(name);
    return current != nullptr && value == current;
}

}  // namespace cltest::detail
