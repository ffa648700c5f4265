// The objects loaded into this process (the executable, the module, the
// libraries) and which of them make up an OpenCL platform's driver: whose
// code a given address is, and so whose a stack frame is.
//
// A platform's driver is the library the ICD loader found for it (the one
// that holds its dispatch functions), the plug-ins that need it (such as
// PoCL's devices) and, when it lives in a folder of its own (as Intel's
// runtime does), everything loaded from that folder; with them every library
// these need (LLVM, Intel's compiler and threading runtimes, tbb). The C and
// C++ runtime and what else the executable needs (the ICD loader) belong to
// no driver even when a driver needs them too.
#pragma once

#include <CL/cl.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

class LoadedLibraries {
public:
    enum Kind { kExecutable, kModule, kDriver, kRuntime, kOther };

    struct Object {
        std::string path;    // empty for the executable
        std::string soname;  // DT_SONAME, else the file name
        std::vector<std::string> needed;
        std::vector<std::pair<std::uintptr_t, std::uintptr_t>> code;  // executable segments
        Kind kind = kOther;
    };

    // Takes the list of loaded objects now; `driver` is the platform measured.
    explicit LoadedLibraries(cl_platform_id driver) {
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* self) {
                static_cast<LoadedLibraries*>(self)->add(info);
                return 0;
            },
            this);
        classify(driverLibraryPath(driver));
    }

    // The index of the object whose code holds `address`, or -1.
    int objectAt(const void* address) const {
        const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(address);
        for (std::size_t i = 0; i < objects.size(); ++i)
            for (const auto& [begin, end] : objects[i].code)
                if (a >= begin && a < end) return static_cast<int>(i);
        return -1;
    }

    const std::vector<Object>& all() const { return objects; }
    const Object& at(int i) const { return objects.at(i); }
    std::string driverPath;

    static std::string fileName(const std::string& path) {
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

private:
    static std::string folderOf(const std::string& path) {
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? "" : path.substr(0, slash + 1);
    }

    // An ICD platform starts with its driver's dispatch table; its second
    // entry, clGetPlatformInfo, is code of the driver library.
    static std::string driverLibraryPath(cl_platform_id platform) {
        void* const* dispatch = *reinterpret_cast<void* const* const*>(platform);
        Dl_info info{};
        if (dispatch == nullptr || dladdr(dispatch[1], &info) == 0 || info.dli_fname == nullptr)
            return "";
        return info.dli_fname;
    }

    void add(dl_phdr_info* info) {
        Object o;
        o.path = info->dlpi_name ? info->dlpi_name : "";
        const ElfW(Dyn)* dynamic = nullptr;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& ph = info->dlpi_phdr[i];
            const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
            if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) o.code.emplace_back(begin, begin + ph.p_memsz);
            if (ph.p_type == PT_DYNAMIC) dynamic = reinterpret_cast<const ElfW(Dyn)*>(begin);
        }
        if (dynamic != nullptr) {
            // The loader relocates the string table's address in place, except
            // in objects it maps read-only (the vDSO), where it is an offset.
            std::uintptr_t strings = 0;
            for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d)
                if (d->d_tag == DT_STRTAB) strings = d->d_un.d_ptr;
            if (strings != 0 && strings < info->dlpi_addr) strings += info->dlpi_addr;
            const char* table = reinterpret_cast<const char*>(strings);
            for (const ElfW(Dyn)* d = dynamic; table && d->d_tag != DT_NULL; ++d) {
                if (d->d_tag == DT_NEEDED) o.needed.emplace_back(table + d->d_un.d_val);
                if (d->d_tag == DT_SONAME) o.soname = table + d->d_un.d_val;
            }
        }
        if (o.soname.empty()) o.soname = fileName(o.path);
        if (!o.code.empty()) objects.push_back(std::move(o));
    }

    int byName(const std::string& name) const {
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i].soname == name || fileName(objects[i].path) == name) return static_cast<int>(i);
        return -1;
    }

    // Marks `kind` on the objects reached from `from` through what they need.
    void markNeeded(int from, Kind kind) {
        std::vector<int> todo{from};
        while (!todo.empty()) {
            const int i = todo.back();
            todo.pop_back();
            if (objects[i].kind == kind || objects[i].kind == kRuntime) continue;
            objects[i].kind = kind;
            for (const std::string& n : objects[i].needed)
                if (const int j = byName(n); j >= 0) todo.push_back(j);
        }
    }

    void classify(const std::string& driver) {
        driverPath = driver;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            Object& o = objects[i];
            if (o.path.empty()) o.kind = kExecutable;
            else if (o.path.find(".zeb") != std::string::npos) o.kind = kModule;
        }
        // What the executable needs, the rest of the C library, the dynamic
        // loader and the vDSO.
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i].kind == kExecutable)
                for (const std::string& n : objects[i].needed)
                    if (const int j = byName(n); j >= 0) markRuntime(j);
        for (Object& o : objects)
            for (const char* runtime : {"ld-linux", "linux-vdso", "libc.so", "libm.so", "libdl.so",
                                        "librt.so", "libpthread.so", "libgcc_s.so", "libstdc++.so"})
                if (o.kind == kOther && o.soname.rfind(runtime, 0) == 0) o.kind = kRuntime;

        int first = -1;
        for (std::size_t i = 0; i < objects.size() && first < 0; ++i)
            if (!driver.empty() && objects[i].path == driver) first = static_cast<int>(i);
        if (first < 0) return;
        // The driver's own objects: its library, the plug-ins that need it and
        // what its own folder holds; then everything those need.
        const std::string folder = folderOf(driver);
        bool ownFolder = true;
        for (const Object& o : objects)
            if (o.kind == kRuntime && folderOf(o.path) == folder) ownFolder = false;
        std::vector<bool> own(objects.size(), false);
        own[first] = true;
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t i = 0; i < objects.size(); ++i) {
                if (own[i] || objects[i].kind != kOther) continue;
                bool belongs = ownFolder && objects[i].path.rfind(folder, 0) == 0;
                for (const std::string& n : objects[i].needed)
                    if (const int j = byName(n); j >= 0 && own[j]) belongs = true;
                if (belongs) own[i] = grew = true;
            }
        }
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (own[i]) markNeeded(static_cast<int>(i), kDriver);
    }

    void markRuntime(int from) {
        std::vector<int> todo{from};
        while (!todo.empty()) {
            const int i = todo.back();
            todo.pop_back();
            if (objects[i].kind == kRuntime) continue;
            objects[i].kind = kRuntime;
            for (const std::string& n : objects[i].needed)
                if (const int j = byName(n); j >= 0) todo.push_back(j);
        }
    }

    std::vector<Object> objects;
};

}  // namespace bench
