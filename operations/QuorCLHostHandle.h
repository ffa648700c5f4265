// Owns a handle the module made itself and disposes of it on every path.
#pragma once

#include "host/ZEBPlatform.h"

class QuorCLHostHandle {
public:
    explicit QuorCLHostHandle(Handle h = nullptr) : handle(h) {}
    ~QuorCLHostHandle() {
        if (handle != nullptr) DisposeHandle(handle);
    }
    QuorCLHostHandle(const QuorCLHostHandle&) = delete;
    QuorCLHostHandle& operator=(const QuorCLHostHandle&) = delete;

    Handle get() const { return handle; }
    Handle release() {
        Handle h = handle;
        handle = nullptr;
        return h;
    }

private:
    Handle handle;
};
