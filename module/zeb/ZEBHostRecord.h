// The two records of the callback protocol, as the module sees them: the
// host record (shared, reached through its handle) and the thread-safe
// callback record (one per call, on the caller's stack). Both are packed to
// 2-byte boundaries; every field the host owns is kept only as padding.
#pragma once

#include <cstddef>

#include "zeb/ZEBPlatform.h"

using ZEBCallBackProc = ZEBSlot (*)(void* recordOrHandle);
using ZEBEntryProc = void (*)(void);

// kZEBMaxCallbackItems sizes the array inside ZEBRecord; the thread-safe record reaches its items
// through a pointer instead.
enum { kZEBMaxCallbackItems = 6, kThreadsafeRecordVersion = 1000 };

#pragma pack(push, 2)

// The hostN fields exist to keep the named ones at their offsets, so their widths matter although
// their contents do not. With 2-byte packing, result follows host0 and host1 directly at 2 + 4 =
// 6; natural alignment would push it further back.
struct ZEBRecord {
    std::int16_t host0;
    std::int32_t host1;
    ZEBSlot result;
    std::int32_t host2;
    ZEBCallBackProc callBackProc;
    ZEBEntryProc entryProc;
    Handle hostInfo;
    ZEBSlot host3;
    std::int16_t message;
    // Six bytes carry the layout from the end of message to numItems: 52 to 58 with 8-byte
    // pointers, 32 to 38 with 4-byte ones.
    char host4[6];
    std::int16_t numItems;
    ZEBSlot items[kZEBMaxCallbackItems];
};

// Here message and numItems are 32 bits wide, while ZEBRecord keeps both in 16, so code cannot
// treat one record as the other.
struct ZEBThreadsafeCallbackRecord {
    std::int32_t recordVersion;
    Handle hostRecord;
    std::int32_t message;
    std::int32_t numItems;
    ZEBSlot* itemsPtr;
    ZEBSlot reserved[4];
    ZEBSlot result;
};

#pragma pack(pop)

#if ZEB_POINTER_BYTES == 8
// The position of items is checked but not the size of ZEBRecord, so these asserts do not notice a
// change to kZEBMaxCallbackItems.
static_assert(offsetof(ZEBRecord, result) == 6);
static_assert(offsetof(ZEBRecord, callBackProc) == 18);
static_assert(offsetof(ZEBRecord, entryProc) == 26);
static_assert(offsetof(ZEBRecord, hostInfo) == 34);
static_assert(offsetof(ZEBRecord, message) == 50);
static_assert(offsetof(ZEBRecord, numItems) == 58);
static_assert(offsetof(ZEBRecord, items) == 60);
static_assert(offsetof(ZEBThreadsafeCallbackRecord, hostRecord) == 4);
static_assert(offsetof(ZEBThreadsafeCallbackRecord, message) == 12);
static_assert(offsetof(ZEBThreadsafeCallbackRecord, numItems) == 16);
static_assert(offsetof(ZEBThreadsafeCallbackRecord, itemsPtr) == 20);
static_assert(offsetof(ZEBThreadsafeCallbackRecord, reserved) == 28);
static_assert(offsetof(ZEBThreadsafeCallbackRecord, result) == 60);
static_assert(sizeof(ZEBThreadsafeCallbackRecord) == 68);
#else
// Offset 6 holds for result at both pointer widths, as only fixed-width fields precede it. The
// thread-safe record has seven pointer-sized fields, hence 68 - 7 x 4 = 40 bytes.
static_assert(offsetof(ZEBRecord, result) == 6);
static_assert(offsetof(ZEBRecord, callBackProc) == 14);
static_assert(offsetof(ZEBRecord, entryProc) == 18);
static_assert(offsetof(ZEBRecord, hostInfo) == 22);
static_assert(offsetof(ZEBRecord, message) == 30);
static_assert(offsetof(ZEBRecord, numItems) == 38);
static_assert(offsetof(ZEBRecord, items) == 40);
static_assert(offsetof(ZEBThreadsafeCallbackRecord, hostRecord) == 4);
static_assert(offsetof(ZEBThreadsafeCallbackRecord, message) == 8);
static_assert(offsetof(ZEBThreadsafeCallbackRecord, numItems) == 12);
static_assert(offsetof(ZEBThreadsafeCallbackRecord, itemsPtr) == 16);
static_assert(offsetof(ZEBThreadsafeCallbackRecord, reserved) == 20);
static_assert(offsetof(ZEBThreadsafeCallbackRecord, result) == 36);
static_assert(sizeof(ZEBThreadsafeCallbackRecord) == 40);
#endif
