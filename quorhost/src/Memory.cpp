// The host's memory manager: handles, plain blocks, and the faults tests arm.
#include "Memory.h"

#include <quorhost/HostServices.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// Hands out handles and plain blocks from malloc and records what is live, so that an address
// missing from the records is refused rather than freed. A handle is a separately allocated master
// pointer to a block, with its size kept in a table under the master's address; plain blocks sit
// in a set without a size. The exported calls and the test hooks hold this one mutex while they
// touch the tables or the fault counters. Allocation, resizing, size queries and disposal leave
// their outcome in a per-thread code that MemError returns.
std::mutex gMemoryMutex;
std::unordered_map<Handle, QIndex>& liveHandleSizes() {
    static auto* m = new std::unordered_map<Handle, QIndex>;  // outlives static destructors
    return *m;
}
std::unordered_set<Ptr>& livePtrSet() {
    static auto* s = new std::unordered_set<Ptr>;
    return *s;
}
long gBadDisposals = 0;

// Counters of armed faults: 0 = not armed, n = fail the n-th call from now.
int gAllocationFault = 0;
int gResizeFault = 0;
bool gFailEveryResize = false;

// Kept per thread, so a call on one thread cannot overwrite the result another is about to read
// through MemError.
thread_local int tMemError = 0;

constexpr unsigned char kFreshByte = 0xCD;  // new bytes are never zero by accident

// Needs gMemoryMutex held. Armed with 3, the first two calls leave 2 and 1 and pass, the third
// reaches 0 and fails; 0 also means not armed, so later calls pass again.
bool allocationFaultFires() {
    if (gAllocationFault == 0) return false;
    return --gAllocationFault == 0;
}

bool resizeFaultFires() {
    // Tested before the countdown, so an armed gResizeFault keeps its count while every resize
    // fails.
    if (gFailEveryResize) return true;
    if (gResizeFault == 0) return false;
    return --gResizeFault == 0;
}

char* allocateBlock(QIndex size) {
    // Size 0 still asks for one byte, since malloc(0) may return null and the callers take null as
    // out of memory.
    auto* p = static_cast<char*>(std::malloc(static_cast<std::size_t>(size > 0 ? size : 1)));
    if (p && size > 0) std::memset(p, kFreshByte, static_cast<std::size_t>(size));
    return p;
}

Handle makeHandle(QIndex size, bool mayFail) {
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    // A negative size is tested first and uses up no count of an armed fault; neither do the
    // host's own handles, which pass mayFail as false.
    if (size < 0 || (mayFail && allocationFaultFires())) {
        tMemError = quorhost::kMemFullErr;
        return nullptr;
    }
    auto* master = static_cast<char**>(std::malloc(sizeof(char*)));
    char* block = allocateBlock(size);
    if (!master || !block) {
        std::free(master);
        std::free(block);
        tMemError = quorhost::kMemFullErr;
        return nullptr;
    }
    *master = block;
    liveHandleSizes()[master] = size;
    tMemError = 0;
    return master;
}

}  // namespace

extern "C" {

Handle NewHandle(QIndex size) { return makeHandle(size, true); }

void DisposeHandle(Handle h) {
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    if (h == nullptr) {
        tMemError = 0;
        return;
    }
    auto it = liveHandleSizes().find(h);
    if (it == liveHandleSizes().end()) {
        // The unknown handle is only counted: reading *h here could touch freed memory.
        ++gBadDisposals;
        tMemError = quorhost::kMemWZErr;
        return;
    }
    liveHandleSizes().erase(it);
    std::free(*h);
    std::free(h);
    tMemError = 0;
}

QIndex GetHandleSize(Handle h) {
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    if (h == nullptr) {
        tMemError = quorhost::kNilHandleErr;
        return 0;
    }
    auto it = liveHandleSizes().find(h);
    if (it == liveHandleSizes().end()) {
        tMemError = quorhost::kMemWZErr;
        return 0;
    }
    tMemError = 0;
    return it->second;
}

// Always moves the block: a caller that kept the old address reads freed memory.
void SetHandleSize(Handle h, QIndex size) {
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    if (h == nullptr) {
        tMemError = quorhost::kNilHandleErr;
        return;
    }
    auto it = liveHandleSizes().find(h);
    if (it == liveHandleSizes().end()) {
        tMemError = quorhost::kMemWZErr;
        return;
    }
    if (size < 0 || resizeFaultFires()) {
        tMemError = quorhost::kMemFullErr;
        return;
    }
    // The new block is obtained before the old one is freed, so after a failure the handle still
    // has its old block and size.
    char* block = allocateBlock(size);
    if (!block) {
        tMemError = quorhost::kMemFullErr;
        return;
    }
    // Growing from 4 to 10 copies 4 bytes and leaves the other 6 at kFreshByte; shrinking from 10
    // to 4 copies 4. The master pointer itself stays, so the table key and the caller's handle
    // remain valid.
    QIndex keep = it->second < size ? it->second : size;
    if (keep > 0) std::memcpy(block, *h, static_cast<std::size_t>(keep));
    std::free(*h);
    *h = block;
    it->second = size;
    tMemError = 0;
}

int MemError(void) { return tMemError; }

Ptr NewPtr(QIndex size) {
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    // Draws on the same counter as NewHandle, so an armed count runs over both kinds of allocation
    // together.
    if (size < 0 || allocationFaultFires()) {
        tMemError = quorhost::kMemFullErr;
        return nullptr;
    }
    char* p = allocateBlock(size);
    if (!p) {
        tMemError = quorhost::kMemFullErr;
        return nullptr;
    }
    livePtrSet().insert(p);
    tMemError = 0;
    return p;
}

void DisposePtr(Ptr p) {
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    if (p == nullptr) {
        tMemError = 0;
        return;
    }
    if (livePtrSet().erase(p) == 0) {
        ++gBadDisposals;
        tMemError = quorhost::kMemWZErr;
        return;
    }
    std::free(p);
    tMemError = 0;
}

}  // extern "C"

namespace quorhost {

namespace memory {

long liveHandles() {
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    return static_cast<long>(liveHandleSizes().size());
}

long livePtrs() {
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    return static_cast<long>(livePtrSet().size());
}

long badDisposals() {
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    return gBadDisposals;
}

void failNthAllocation(int n) {
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    gAllocationFault = n > 0 ? n : 0;
}

void failNthResize(int n) {
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    gResizeFault = n > 0 ? n : 0;
}

void failEveryResize(bool on) {
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    gFailEveryResize = on;
}

void clearFaults() {
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    gAllocationFault = 0;
    gResizeFault = 0;
    gFailEveryResize = false;
}

bool isHandle(Handle h) {
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    return h != nullptr && liveHandleSizes().count(h) != 0;
}

Handle newHostHandle(QIndex size) { return makeHandle(size, false); }

// The block holds exactly the text's bytes without a terminating zero; empty text gives a live
// handle of size 0, not null.
Handle newHostTextHandle(const std::string& text) {
    Handle h = makeHandle(static_cast<QIndex>(text.size()), false);
    if (h && !text.empty()) std::memcpy(*h, text.data(), text.size());
    return h;
}

// Leaves the code seen by MemError as it was, unlike GetHandleSize.
bool copyHandleText(Handle h, std::string* text) {
    std::lock_guard<std::mutex> lock(gMemoryMutex);
    auto it = liveHandleSizes().find(h);
    if (h == nullptr || it == liveHandleSizes().end()) return false;
    text->assign(*h, static_cast<std::size_t>(it->second));
    return true;
}

}  // namespace memory

}  // namespace quorhost
