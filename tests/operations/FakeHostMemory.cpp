/*
 * Keeps each handle as a malloc'd master pointer to a malloc'd block and its size in one map,
 * while a second map holds made-up sizes that GetHandleSize prefers. One mutex guards both maps.
 * The replaced operator new and delete send C++ allocations through allocate, which notes the
 * largest request and refuses oversized ones. Handle blocks come straight from malloc, so they
 * neither raise that record nor meet the limit.
 */
#include "FakeHostMemory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace {

std::mutex gMutex;
// Allocated once and never destroyed, so a handle disposed of during static destruction still
// finds its map. Callers hold gMutex.
std::map<Handle, QIndex>& handleSizes() {
    static auto* sizes = new std::map<Handle, QIndex>;
    return *sizes;
}
std::map<Handle, QIndex>& reportedSizes() {
    static auto* sizes = new std::map<Handle, QIndex>;
    return *sizes;
}
thread_local int tMemError = 0;
std::atomic<std::size_t> gLargestAllocation{0};

// The record rises before the limit is checked, so a refused request still shows in
// largestAllocation.
void* allocate(std::size_t n) {
    std::size_t seen = gLargestAllocation.load();
    // A failed exchange reloads seen, so the loop ends once n is stored or another thread has
    // stored at least as much.
    while (n > seen && !gLargestAllocation.compare_exchange_weak(seen, n)) {
    }
    if (n > fakehost::kRefusedAllocation) throw std::bad_alloc();
    // malloc(0) may return null without having failed; asking for one byte keeps null to mean out
    // of memory.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace fakehost {

void reportHandleSize(Handle h, QIndex size) {
    std::lock_guard<std::mutex> lock(gMutex);
    reportedSizes()[h] = size;
}

std::size_t largestAllocation() { return gLargestAllocation.load(); }
void resetLargestAllocation() { gLargestAllocation.store(0); }

long liveHandles() {
    std::lock_guard<std::mutex> lock(gMutex);
    return static_cast<long>(handleSizes().size());
}

}  // namespace fakehost

extern "C" {

Handle NewHandle(QIndex size) {
    if (size < 0) {
        tMemError = -108;
        return nullptr;
    }
    auto* master = static_cast<char**>(std::malloc(sizeof(char*)));
    *master = static_cast<char*>(std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1));
    std::lock_guard<std::mutex> lock(gMutex);
    handleSizes()[master] = size;
    tMemError = 0;
    return master;
}

void DisposeHandle(Handle h) {
    if (h == nullptr) return;
    std::lock_guard<std::mutex> lock(gMutex);
    handleSizes().erase(h);
    reportedSizes().erase(h);
    std::free(*h);
    std::free(h);
}

// A reported size wins over the real one, and an unknown handle counts as 0 bytes.
QIndex GetHandleSize(Handle h) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto reported = reportedSizes().find(h);
    if (reported != reportedSizes().end()) return reported->second;
    auto real = handleSizes().find(h);
    return real == handleSizes().end() ? 0 : real->second;
}

// When realloc fails, the old block and both recorded sizes stay as they were. Success drops any
// reported size, so GetHandleSize tells the real one again.
void SetHandleSize(Handle h, QIndex size) {
    std::lock_guard<std::mutex> lock(gMutex);
    char* block = static_cast<char*>(std::realloc(*h, size > 0 ? static_cast<std::size_t>(size) : 1));
    if (block == nullptr) {
        tMemError = -108;
        return;
    }
    *h = block;
    handleSizes()[h] = size;
    reportedSizes().erase(h);
    tMemError = 0;
}

int MemError(void) { return tMemError; }

Ptr NewPtr(QIndex size) { return static_cast<Ptr>(std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1)); }
void DisposePtr(Ptr p) { std::free(p); }
std::uint32_t TickCount(void) { return 0; }

#ifdef _WIN32
// The Windows build also asks the host executable for its module handle, to
// read its version: this host has none.
void* GetQuorModule(void) { return nullptr; }
#endif

}  // extern "C"
