// Windows: modules are DLLs; their resources are named-type resources of the DLL
// (language 1033). The host executable also exports GetQuorModule.
#include "Platform.h"
#include "ResourceDecoding.h"

#include <quorhost/Abi.h>

#include <windows.h>

#include <malloc.h>

extern "C" __declspec(dllexport) HMODULE GetQuorModule(void) { return GetModuleHandleA(nullptr); }

namespace quorhost::platform {

namespace {
std::string lastErrorText() {
    char buf[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, buf,
                   sizeof buf, nullptr);
    return buf;
}
}  // namespace

void* openModule(const std::string& path, std::string* error) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module && error) *error = "cannot load " + path + ": " + lastErrorText();
    return reinterpret_cast<void*>(module);
}

void* moduleSymbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void closeModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

void* alignedAlloc(std::size_t alignment, std::size_t size) { return _aligned_malloc(size, alignment); }

void alignedFree(void* p) { _aligned_free(p); }

ModuleResources readResources(const std::string& path) {
    ModuleResources m;
    HMODULE file = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!file) {
        m.problems.push_back("cannot read the resources of " + path + ": " + lastErrorText());
        return m;
    }
    m.sectionFound = true;
    const WORD language = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    for (const char* type : {"ZEBI", "ZEBC", "STR#"}) {
        HRSRC found = FindResourceExA(file, type, MAKEINTRESOURCEA(abi::kResourceID), language);
        if (!found) continue;
        HGLOBAL loaded = LoadResource(file, found);
        const auto* data = static_cast<const unsigned char*>(LockResource(loaded));
        Resource r;
        r.type = type;
        r.id = abi::kResourceID;
        if (data) r.data.assign(data, data + SizeofResource(file, found));
        m.entries.push_back(std::move(r));
    }
    FreeLibrary(file);
    decodeKnownResources(m);
    return m;
}

}  // namespace quorhost::platform
