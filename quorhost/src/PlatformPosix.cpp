// POSIX: modules are shared objects; their resources live in an ELF section.
#include "Platform.h"

#include <quorhost/Abi.h>

#include <dlfcn.h>

#include <cstdlib>

namespace quorhost::platform {

void* openModule(const std::string& path, std::string* error) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module && error) *error = dlerror();
    return module;
}

void* moduleSymbol(void* module, const char* name) { return dlsym(module, name); }

void closeModule(void* module) { dlclose(module); }

void* alignedAlloc(std::size_t alignment, std::size_t size) { return std::aligned_alloc(alignment, size); }

void alignedFree(void* p) { std::free(p); }

ModuleResources readResources(const std::string& path) {
    std::string error;
    auto bytes = readElfSection(path, abi::kResourceSection, &error);
    if (!bytes) {
        ModuleResources m;
        m.problems.push_back(error.empty() ? std::string("no ") + abi::kResourceSection + " section in " + path
                                           : error);
        return m;
    }
    return parseResourceSection(*bytes);
}

// The host exports its version as numbers: GetQuorFileVersion.
ExecutableVersion executableVersion() { return {}; }

// The module's own alert already writes to standard error.
void routeAlertsToStandardError(void*) {}

}  // namespace quorhost::platform
