// What differs between the builds of the module lives here: the width of the
// host's index integer and callback slots, the export macro, the thread
// identifier, and where the host's memory and tick services come from.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define ZEB_EXPORT extern "C" __declspec(dllexport)
#else
#define ZEB_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Host index integer: element counts, dimension sizes and indices.
// One callback slot: every callback argument and result travels in one.
#if INTPTR_MAX == INT64_MAX
using QIndex = std::int64_t;
using ZEBSlot = std::int64_t;
#define ZEB_POINTER_BYTES 8
#else
using QIndex = std::int32_t;
using ZEBSlot = std::int32_t;
#define ZEB_POINTER_BYTES 4
#endif
static_assert(sizeof(void*) == ZEB_POINTER_BYTES, "pointer width");
static_assert(sizeof(QIndex) == sizeof(void*) && sizeof(ZEBSlot) == sizeof(void*),
              "host index and callback slot are pointer-sized");

// Handles are relocatable blocks: the address of a master pointer.
using Handle = char**;
using Ptr = char*;
using waveHndl = Handle;
using DataFolderHandle = Handle;

#if defined(_WIN32)
using ZEBThreadID = std::uint32_t;  // GetCurrentThreadId
#else
using ZEBThreadID = std::uintptr_t;  // pthread_self
#endif

// The host's memory manager and tick counter. The 64-bit Windows build
// imports them from the host executable Quor64.exe (through its import
// library's stubs, so that the same code also links into a test executable
// that defines them); elsewhere the host executable exports them and the
// loader binds the module's references to them.
extern "C" {
Handle NewHandle(QIndex size);
void DisposeHandle(Handle h);
QIndex GetHandleSize(Handle h);
void SetHandleSize(Handle h, QIndex size);
int MemError(void);
Ptr NewPtr(QIndex size);
void DisposePtr(Ptr p);
std::uint32_t TickCount(void);
}

// Platform services of the host interface layer (ZEBPlatform*.cpp).
ZEBThreadID ZEBCurrentThreadID();
int LearnHostVersion();
void ShowEmergencyAlert(const char* message);
