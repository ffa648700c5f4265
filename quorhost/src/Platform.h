// What the host needs from the operating system, one implementation per platform:
// PlatformPosix.cpp (dlopen, ELF resources) and PlatformWindows.cpp (LoadLibrary, PE
// resources).
#pragma once

#include <quorhost/Resources.h>

#include <cstddef>
#include <string>

namespace quorhost::platform {

// Loads a module file with its symbols resolved now and kept to itself; null on failure
// with the reason in `error`.
void* openModule(const std::string& path, std::string* error);
void* moduleSymbol(void* module, const char* name);
void closeModule(void* module);  // runs the module's static destructors

void* alignedAlloc(std::size_t alignment, std::size_t size);  // size a multiple of alignment
void alignedFree(void* p);

// The module's resources, read from the file the way this platform carries them.
ModuleResources readResources(const std::string& path);

}  // namespace quorhost::platform
