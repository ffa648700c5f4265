// Services the host executable exports to the module it loads (C linkage, default
// visibility), and the controls tests use to count and break them.
#pragma once

#include <quorhost/Abi.h>

#include <cstdint>

#ifdef _WIN32
#define QUORHOST_EXPORT __declspec(dllexport)
#else
#define QUORHOST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Memory manager. A handle is the address of a master pointer; SetHandleSize always
// moves the block, so a caller that keeps a block address across a host call is caught.
QUORHOST_EXPORT Handle NewHandle(QIndex size);         // null on failure (MemError set)
QUORHOST_EXPORT void DisposeHandle(Handle h);          // null is allowed
QUORHOST_EXPORT QIndex GetHandleSize(Handle h);        // 0 for null (MemError set)
QUORHOST_EXPORT void SetHandleSize(Handle h, QIndex size);
QUORHOST_EXPORT int MemError(void);                    // last memory call's result, per thread
QUORHOST_EXPORT Ptr NewPtr(QIndex size);
QUORHOST_EXPORT void DisposePtr(Ptr p);
// Sixtieths of a second since the host started, or the value a test set.
QUORHOST_EXPORT uint32_t TickCount(void);
// Host version of the active host: fills major, minor, bug-fix, build and returns 1;
// returns 0 when the host has no version.
QUORHOST_EXPORT int GetQuorFileVersion(uint16_t parts[4]);
}

namespace quorhost {

// MemError codes.
constexpr int kMemFullErr = -108;     // allocation or resize refused
constexpr int kNilHandleErr = -109;   // null handle given
constexpr int kMemWZErr = -111;       // handle the memory manager does not know (freed or foreign)

namespace memory {
// Live blocks made by NewHandle / NewPtr and not yet disposed of.
long liveHandles();
long livePtrs();
// Disposals of handles or pointers the memory manager did not give out (or gave out
// and already took back). A correct caller leaves this at 0.
long badDisposals();

// Fault injection. "n-th from now" counts from 1: failNthAllocation(1) fails the next
// NewHandle or NewPtr. Each armed fault fires once.
void failNthAllocation(int n);
void failNthResize(int n);
void failEveryResize(bool on);
void clearFaults();   // disarms every fault; counts stay

bool isHandle(Handle h);   // a live handle of this memory manager
}  // namespace memory

namespace clock {
void setTickCount(uint32_t ticks);  // TickCount returns this until released
void releaseTickCount();            // back to real time since start
}  // namespace clock

}  // namespace quorhost
