// Platform services on Linux: the host executable makes its version reachable
// the way a Windows host carries a fixed file version.
#include <pthread.h>

#include <cstdio>

#include "zeb/ZEBHostVersion.h"
#include "zeb/ZEBPlatform.h"

// Exported by the host executable; weak, so a host without it means "no version".
extern "C" int GetQuorFileVersion(std::uint16_t parts[4]) __attribute__((weak));

ZEBThreadID ZEBCurrentThreadID() { return static_cast<ZEBThreadID>(pthread_self()); }

int LearnHostVersion() {
    std::uint16_t parts[4] = {0, 0, 0, 0};
    if (GetQuorFileVersion == nullptr || GetQuorFileVersion(parts) == 0) return 0;
    const std::uint32_t versionMS = (std::uint32_t{parts[0]} << 16) | parts[1];
    const std::uint32_t versionLS = (std::uint32_t{parts[2]} << 16) | parts[3];
    return HostVersionFromFileVersion(versionMS, versionLS);
}

// No window system to ask: the alert goes to standard error and is dismissed at once.
void ShowEmergencyAlert(const char* message) {
    std::fprintf(stderr, "Emergency\n%s\n", message);
    std::fflush(stderr);
}
