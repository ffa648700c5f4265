// Windows: modules are DLLs; their resources are named-type resources of the DLL
// (language 1033). The host executable also exports GetQuorModule.
#include "Platform.h"
#include "ResourceDecoding.h"

#include <quorhost/Abi.h>

#include <windows.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <vector>

extern "C" __declspec(dllexport) HMODULE GetQuorModule(void) { return GetModuleHandleA(nullptr); }

namespace quorhost::platform {

namespace {
// What a module's MessageBoxA becomes: the alert on standard error, answered
// with its only button.
int WINAPI alertToStandardError(HWND, LPCSTR text, LPCSTR caption, UINT) {
    // Callers arrive through a patched import slot, so the signature and the WINAPI convention
    // have to match MessageBoxA exactly. A null caption or text prints as an empty line.
    std::fprintf(stderr, "%s\n%s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    return IDOK;
}

// Reads the calling thread's last error code, so it has to run before another system call replaces
// that code. The buffer starts zeroed, which makes the result empty when no message can be
// formatted.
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

// _aligned_malloc takes the size first, the reverse of this function's order. Its blocks must go
// back through _aligned_free, never through free, hence the paired alignedFree.
void* alignedAlloc(std::size_t alignment, std::size_t size) { return _aligned_malloc(size, alignment); }

void alignedFree(void* p) { _aligned_free(p); }

ModuleResources readResources(const std::string& path) {
    ModuleResources m;
    // Mapping the file as data runs none of the module's code and loads none of its imports, so
    // the resources can be read without starting the module.
    HMODULE file = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!file) {
        m.problems.push_back("cannot read the resources of " + path + ": " + lastErrorText());
        return m;
    }
    // Set as soon as the file opens, even if none of the three resources is in it;
    // decodeKnownResources then notes each one that is absent.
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
        // The bytes are copied because data points into the mapping, which FreeLibrary ends below.
        if (data) r.data.assign(data, data + SizeofResource(file, found));
        m.entries.push_back(std::move(r));
    }
    FreeLibrary(file);
    decodeKnownResources(m);
    return m;
}

ExecutableVersion executableVersion() {
    // `fixed` is true on every return path; `version` stays empty when the path or the version
    // block can't be read.
    ExecutableVersion fixedByFile{true, std::nullopt};
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    DWORD ignored = 0;
    const DWORD size = length == 0 ? 0 : GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return fixedByFile;
    std::vector<char> block(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoLength = 0;
    if (GetFileVersionInfoA(path, 0, size, block.data()) &&
        VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &infoLength) && info) {
        // Each DWORD packs two 16-bit parts, the higher one first: dwFileVersionMS of 0x00090002
        // gives 9 and 2.
        fixedByFile.version = HostVersion{HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                                          HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)};
    }
    return fixedByFile;
}

// Rewrites the module's import of USER32!MessageBoxA.
void routeAlertsToStandardError(void* module) {
    // A module handle is the address at which the image is mapped, so the header offsets and the
    // relative addresses below are all added to base.
    auto* base = reinterpret_cast<unsigned char*>(module ? module : GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "user32.dll") != 0) continue;
        // Loading overwrites the FirstThunk table with function addresses, so the names come from
        // OriginalFirstThunk when the descriptor has one. The two tables run in parallel: slot
        // advances in step with name, and is the entry that calls go through.
        auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; name->u1.AddressOfData; ++name, ++slot) {
            // An import by ordinal carries a number instead of the address of a name, so it must
            // be passed over before byName is formed.
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "MessageBoxA") != 0) continue;
            DWORD protection = 0;
            // The import table may sit in a read-only page, where the store would fault. The page
            // is made writable for this one slot and then gets its former protection back; the
            // second call reuses the variable because the API requires a place for the old value.
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection);
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(&alertToStandardError);
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
        }
    }
}

}  // namespace quorhost::platform
