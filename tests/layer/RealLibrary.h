// The machine's own OpenCL library, reached past the layer, and the
// environment its devices are chosen from. One implementation per platform:
// RealLibraryPosix.cpp (the ICD loader, dlopen) and RealLibraryWindows.cpp
// (opencl.dll of the system directory).
#pragma once

#include <string>

namespace cltest::detail {

// Opens the library; aborts with a message when it cannot.
void* openRealLibrary();
void* realLibrarySymbol(void* library, const char* name);
// The library's name in messages.
const char* realLibraryName();

// Sets an environment variable for the real library, before its first call.
// False when the library cannot see the change.
bool setRealLibraryEnvironment(const char* name, const std::string& value);

}  // namespace cltest::detail
