// What the host needs from the operating system, one implementation per platform:
// PlatformPosix.cpp (dlopen, ELF resources) and PlatformWindows.cpp (LoadLibrary, PE
// resources).
#pragma once

#include <quorhost/Host.h>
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

// Where a module learns the host version. On Windows it reads the version block
// of the executable that loads it: the executable fixes the version (`fixed`),
// and `version` is that block's file version, none without a block. Elsewhere
// the host reports whatever version it was given.
struct ExecutableVersion {
    bool fixed = false;
    std::optional<HostVersion> version;
};
ExecutableVersion executableVersion();

// Alerts that a module (null: the executable's own code) shows through the
// platform go to standard error, headline first, and never wait for a click.
void routeAlertsToStandardError(void* module);

}  // namespace quorhost::platform
