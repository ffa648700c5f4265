// Platform services of the 64-bit Windows build: thread identity, the host
// version from the fixed file version of the host executable, message box alert.
#include <windows.h>

#include "zeb/ZEBHostVersion.h"
#include "zeb/ZEBOwnedHandle.h"
#include "zeb/ZEBPlatform.h"

// Exported by the host executable: its own module handle.
extern "C" HMODULE GetQuorModule(void);

ZEBThreadID ZEBCurrentThreadID() { return GetCurrentThreadId(); }

int LearnHostVersion() {
    HMODULE host = GetQuorModule();
    if (host == nullptr) return 0;
    char path[256];
    if (GetModuleFileNameA(host, path, sizeof path) == 0) return 0;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return 0;
    const ZEBOwnedPtr block(NewPtr(size));
    if (block.get() == nullptr) return 0;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoLength = 0;
    if (!GetFileVersionInfoA(path, 0, size, block.get()) ||
        !VerQueryValueA(block.get(), "\\", reinterpret_cast<void**>(&info), &infoLength)) {
        return 0;
    }
    return HostVersionFromFileVersion(info->dwFileVersionMS, info->dwFileVersionLS);
}

void ShowEmergencyAlert(const char* message) {
    MessageBoxA(nullptr, message, "Emergency", MB_OK);
}
