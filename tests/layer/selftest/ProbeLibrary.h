// The probe module, loaded as the host loads a module: dlopen on Linux,
// LoadLibrary on Windows.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <string>

// Owns one module handle for its lifetime. The constructor does not throw on failure, so check
// loaded() before symbol(); error() then holds the reason.
class ProbeLibrary {
public:
    explicit ProbeLibrary(const char* path) {
#ifdef _WIN32
        handle_ = LoadLibraryA(path);
        if (!handle_) error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
#else
        // RTLD_NOW makes an unresolved reference fail here instead of at its first call.
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) error_ = dlerror();
#endif
    }
    // Pointers obtained from symbol() must not be used after this.
    ~ProbeLibrary() {
#ifdef _WIN32
        if (handle_) FreeLibrary(handle_);
#else
        if (handle_) dlclose(handle_);
#endif
    }
    // A copy would close the same handle a second time.
    ProbeLibrary(const ProbeLibrary&) = delete;
    ProbeLibrary& operator=(const ProbeLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    // The cast is unchecked: Function must match the exported signature. An unknown name gives
    // null.
    template <typename Function>
    Function symbol(const char* name) const {
#ifdef _WIN32
        return reinterpret_cast<Function>(GetProcAddress(handle_, name));
#else
        return reinterpret_cast<Function>(dlsym(handle_, name));
#endif
    }

private:
#ifdef _WIN32
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    std::string error_;
};
