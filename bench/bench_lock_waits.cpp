// Where host threads running QuorCL at once wait for each other: this program
// defines pthread_mutex_lock itself (the module, the host and the OpenCL
// implementation all bind to the executable's definition), times every lock
// that was already held, and charges the wait to the library that asked for
// the lock: the module (its context cache and queue pool), the stand-in host,
// the OpenCL implementation (PoCL), LLVM, or anything else.
#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchModule.h"
#include "BenchTiming.h"

namespace {

enum Owner { kModule, kHost, kOpenCL, kLLVM, kOther, kOwners };
const char* const kOwnerNames[kOwners] = {"module", "stand-in host", "PoCL", "LLVM", "other"};

struct Range {
    std::uintptr_t begin, end;
    Owner owner;
};
Range gRanges[64];
std::atomic<int> gRangeCount{0};
std::atomic<bool> gMeasuring{false};
std::atomic<long long> gWaitNanoseconds[kOwners];
std::atomic<long long> gWaits[kOwners];
std::atomic<long long> gLocks[kOwners];

using LockFunction = int (*)(pthread_mutex_t*);
std::atomic<LockFunction> gRealLock{nullptr};

Owner ownerOf(const void* address) {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(address);
    const int n = gRangeCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (a >= gRanges[i].begin && a < gRanges[i].end) return gRanges[i].owner;
    return kOther;
}

// The executable segments of every loaded object, with the owner its file name says.
void recordLoadedObjects() {
    gRangeCount.store(0);
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            Owner owner = kOther;
            if (name.find(".zeb") != std::string::npos)
                owner = kModule;
            else if (name.empty())
                owner = kHost;  // the executable, which holds the stand-in host
            else if (name.find("libpocl") != std::string::npos)
                owner = kOpenCL;
            else if (name.find("LLVM") != std::string::npos || name.find("clang") != std::string::npos)
                owner = kLLVM;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
                const int n = gRangeCount.load();
                if (n == static_cast<int>(std::size(gRanges))) return 1;
                const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
                gRanges[n] = {begin, begin + ph.p_memsz, owner};
                gRangeCount.store(n + 1, std::memory_order_release);
            }
            return 0;
        },
        nullptr);
}

long long nanosecondsNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               bench::Clock::now().time_since_epoch())
        .count();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t* mutex) {
    LockFunction real = gRealLock.load(std::memory_order_relaxed);
    if (real == nullptr) {
        real = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        gRealLock.store(real);
    }
    if (!gMeasuring.load(std::memory_order_relaxed)) return real(mutex);
    const Owner owner = ownerOf(__builtin_return_address(0));
    gLocks[owner].fetch_add(1, std::memory_order_relaxed);
    const int tried = pthread_mutex_trylock(mutex);
    if (tried != EBUSY) return tried;
    const long long start = nanosecondsNow();
    const int result = real(mutex);
    gWaitNanoseconds[owner].fetch_add(nanosecondsNow() - start, std::memory_order_relaxed);
    gWaits[owner].fetch_add(1, std::memory_order_relaxed);
    return result;
}

int main() try {
    constexpr long long kFloats = 16;
    constexpr double kWindowSeconds = 1.0;
    bench::BenchModule module;
    module.compileKernel(bench::kAddKernelSource, "addSource", "addBinary");
    const std::vector<std::string> lines =
        module.makeAddRunsPerThread(8, kFloats, "addBinary").lines;
    for (const std::string& line : lines) module.run(line);
    recordLoadedObjects();

    std::printf("Waiting for held locks while host threads run QuorCL /SRCB on %lld floats,\n"
                "%.1f s per row; wait per call, and as a share of the threads' time\n\n",
                kFloats, kWindowSeconds);
    std::vector<std::string> header{"threads", "calls/s"};
    for (const char* owner : kOwnerNames) header.push_back(std::string("in ") + owner);
    bench::Table table(header);
    std::vector<std::string> lockHeader{"threads"};
    for (const char* owner : kOwnerNames) lockHeader.push_back(owner);
    bench::Table locks(lockHeader);
    for (const int threads : {1, 2, 4, 8}) {
        for (int o = 0; o < kOwners; ++o) {
            gWaitNanoseconds[o] = 0;
            gWaits[o] = 0;
            gLocks[o] = 0;
        }
        std::atomic<bool> stop{false};
        std::atomic<long long> calls{0};
        gMeasuring = true;
        const bench::Clock::time_point start = bench::Clock::now();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                while (!stop.load()) {
                    module.run(lines[t]);
                    calls.fetch_add(1);
                }
            });
        std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
        stop = true;
        for (std::thread& t : pool) t.join();
        gMeasuring = false;
        const double seconds = bench::secondsSince(start);
        module.host.clearCallbackLog();

        std::vector<std::string> row{std::to_string(threads),
                                     bench::formatNumber(calls.load() / seconds, 0)};
        for (int o = 0; o < kOwners; ++o) {
            const double wait = gWaitNanoseconds[o].load() * 1e-9;
            row.push_back(bench::formatSeconds(wait / calls.load()) + " (" +
                          bench::formatNumber(100 * wait / (threads * seconds), 1) + "%)");
        }
        table.add(row);
        std::vector<std::string> lockRow{std::to_string(threads)};
        for (int o = 0; o < kOwners; ++o)
            lockRow.push_back(bench::formatNumber(double(gLocks[o].load()) / calls.load(), 1) + " (" +
                              bench::formatNumber(double(gWaits[o].load()) / calls.load(), 2) +
                              " waited)");
        locks.add(lockRow);
    }
    table.print();
    std::printf("\nLocks taken per call (of them, found held and waited for):\n\n");
    locks.print();
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_lock_waits: %s\n", e.what());
    return 1;
}
