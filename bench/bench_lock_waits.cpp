// Where host threads running QuorCL at once wait for each other, and where
// the same number of threads running the hand-written OpenCL steps do: this
// program defines pthread_mutex_lock itself (the module, the host and the
// OpenCL implementation all bind to the executable's definition), times every
// lock that was already held, and charges the wait to the library of the
// frame that asked for the lock. It defines syscall too, for the futex waits
// that a runtime with locks of its own makes directly (tbb, under Intel's
// driver, where a thread waits for another's program build). Owners: the module (its context cache and queue
// pool), the stand-in host, the driver of the platform measured (its library
// and the runtimes it pulls in, LoadedLibraries.h), or anything else. A lock
// taken inside the C or C++ runtime (std::mutex out of line, a static's guard)
// is charged to the first frame above it that is not. Only the benchmark's
// own threads are counted: the driver's worker threads are not host time.
#include <dlfcn.h>
#include <errno.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdarg>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchModule.h"
#include "BenchTiming.h"
#include "LoadedLibraries.h"
#include "RawAddRun.h"
#include "RawOpenCL.h"

namespace {

using Kind = bench::LoadedLibraries::Kind;
constexpr int kMaxObjects = 256;
constexpr int kUnknown = kMaxObjects;  // an address in no loaded object

const bench::LoadedLibraries* gLibraries = nullptr;
std::atomic<bool> gMeasuring{false};
thread_local bool tCounted = false;   // a thread of the benchmark
thread_local bool tInside = false;    // within the accounting itself
std::atomic<long long> gWaitNanoseconds[kMaxObjects + 1];
std::atomic<long long> gWaits[kMaxObjects + 1];
std::atomic<long long> gLocks[kMaxObjects + 1];

using LockFunction = int (*)(pthread_mutex_t*);
std::atomic<LockFunction> gRealLock{nullptr};
using SyscallFunction = long (*)(long, ...);
std::atomic<SyscallFunction> gRealSyscall{nullptr};

bool isRuntime(int object) {
    return object == kUnknown || gLibraries->at(object).kind == Kind::kRuntime;
}

int objectAt(const void* address) {
    const int i = gLibraries->objectAt(address);
    return i < 0 || i >= kMaxObjects ? kUnknown : i;
}

struct Walk {
    const void* caller;
    bool passedCaller = false;
    int object = kUnknown;
};

// The object that asked for the lock: the caller's, or when that is the C or
// C++ runtime, the first frame's above it that is not.
int askingObject(const void* caller) {
    const int direct = objectAt(caller);
    if (!isRuntime(direct)) return direct;
    Walk walk{caller};
    _Unwind_Backtrace(
        [](_Unwind_Context* context, void* state) -> _Unwind_Reason_Code {
            Walk& w = *static_cast<Walk*>(state);
            const void* ip = reinterpret_cast<const void*>(_Unwind_GetIP(context));
            if (!w.passedCaller) {
                w.passedCaller = ip == w.caller;
                return _URC_NO_REASON;
            }
            const int object = objectAt(ip);
            if (isRuntime(object)) return _URC_NO_REASON;
            w.object = object;
            return _URC_END_OF_STACK;
        },
        &walk);
    return walk.object == kUnknown ? direct : walk.object;
}

long long nanosecondsNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               bench::Clock::now().time_since_epoch())
        .count();
}

void resetCounts() {
    for (int o = 0; o <= kMaxObjects; ++o) {
        gWaitNanoseconds[o] = 0;
        gWaits[o] = 0;
        gLocks[o] = 0;
    }
}

struct Window {
    double calls, seconds;
};

// The calls of `threads` threads, each calling work(thread) for the window.
template <typename Work>
Window measuredCalls(int threads, double window, Work work) {
    resetCounts();
    std::atomic<bool> stop{false};
    std::atomic<long long> calls{0};
    gMeasuring = true;
    const bench::Clock::time_point start = bench::Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            tCounted = true;
            while (!stop.load()) {
                work(t);
                calls.fetch_add(1);
            }
            tCounted = false;
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(window));
    stop = true;
    for (std::thread& t : pool) t.join();
    gMeasuring = false;
    return {static_cast<double>(calls.load()), bench::secondsSince(start)};
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t* mutex) {
    LockFunction real = gRealLock.load(std::memory_order_relaxed);
    if (real == nullptr) {
        real = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        gRealLock.store(real);
    }
    if (!gMeasuring.load(std::memory_order_relaxed) || !tCounted || tInside) return real(mutex);
    // The unwinder takes locks of its own; those pass straight through.
    tInside = true;
    const int owner = askingObject(__builtin_return_address(0));
    tInside = false;
    gLocks[owner].fetch_add(1, std::memory_order_relaxed);
    const int tried = pthread_mutex_trylock(mutex);
    if (tried != EBUSY) return tried;
    const long long start = nanosecondsNow();
    const int result = real(mutex);
    gWaitNanoseconds[owner].fetch_add(nanosecondsNow() - start, std::memory_order_relaxed);
    gWaits[owner].fetch_add(1, std::memory_order_relaxed);
    return result;
}

// A futex wait, as tbb's mutexes and monitors make it: the same accounting as
// a held lock, without counting a lock taken.
extern "C" __attribute__((visibility("default"))) long syscall(long number, ...) noexcept {
    va_list list;
    va_start(list, number);
    long a[6];
    for (long& argument : a) argument = va_arg(list, long);
    va_end(list);
    SyscallFunction real = gRealSyscall.load(std::memory_order_relaxed);
    if (real == nullptr) {
        real = reinterpret_cast<SyscallFunction>(dlsym(RTLD_NEXT, "syscall"));
        gRealSyscall.store(real);
    }
    const int operation = static_cast<int>(a[1]) & FUTEX_CMD_MASK;
    const bool futexWait = number == SYS_futex && (operation == FUTEX_WAIT || operation == FUTEX_WAIT_BITSET);
    if (!futexWait || !gMeasuring.load(std::memory_order_relaxed) || !tCounted || tInside)
        return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
    tInside = true;
    const int owner = askingObject(__builtin_return_address(0));
    tInside = false;
    const long long start = nanosecondsNow();
    const long result = real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
    gWaitNanoseconds[owner].fetch_add(nanosecondsNow() - start, std::memory_order_relaxed);
    gWaits[owner].fetch_add(1, std::memory_order_relaxed);
    return result;
}

int main() try {
    constexpr long long kFloats = 16;
    constexpr double kWindowSeconds = 1.0;
    constexpr int kMaxThreads = 8;
    bench::BenchModule module;
    module.compileKernel(bench::kAddKernelSource, "addSource", "addBinary");
    const std::vector<unsigned char> binary = module.waveBytes("addBinary");
    const bench::RawProgram program{&binary, nullptr};
    const bench::BenchModule::ThreadRuns runs =
        module.makeAddRunsPerThread(kMaxThreads, kFloats, "addBinary");
    for (const std::string& line : runs.lines) module.run(line);

    bench::RawOpenCL raw;
    const std::vector<cl_command_queue>& rawQueues = raw.queuesForThreads(kMaxThreads);
    for (int t = 0; t < kMaxThreads; ++t)
        bench::runRawAdd(raw.context, raw.device, rawQueues[t], program, runs.a[t], runs.b[t], kFloats);

    const bench::LoadedLibraries libraries(module.target.platform);
    gLibraries = &libraries;
    if (libraries.all().size() > kMaxObjects) throw std::runtime_error("too many loaded objects");

    const std::string driverName = module.target.platformName;
    std::vector<std::string> driverFiles;
    for (const auto& o : libraries.all())
        if (o.kind == Kind::kDriver) driverFiles.push_back(bench::LoadedLibraries::fileName(o.path));
    std::printf("Driver of \"%s\": %s", driverName.c_str(),
                libraries.driverPath.empty() ? "(not found)" : bench::LoadedLibraries::fileName(libraries.driverPath).c_str());
    if (driverFiles.size() > 1) {
        std::printf(" with");
        for (const std::string& f : driverFiles)
            if (f != bench::LoadedLibraries::fileName(libraries.driverPath)) std::printf(" %s", f.c_str());
    }
    std::printf("\n\n");

    struct Group {
        const char* name;
        Kind kind;
    };
    const Group groups[] = {{"module", Kind::kModule},
                            {"stand-in host", Kind::kExecutable},
                            {"driver", Kind::kDriver},
                            {"C/C++ runtime", Kind::kRuntime},
                            {"other", Kind::kOther}};
    auto groupOf = [&](int object) {
        return object == kUnknown ? Kind::kRuntime : libraries.at(object).kind;
    };

    std::printf("Waiting for held locks (and in futex waits of the libraries' own) while host\n"
                "threads run QuorCL /SRCB on %lld floats, and while they run the same steps in\n"
                "hand-written OpenCL (own queue each); %.1f s per row; wait per call, and as a\n"
                "share of the threads' time\n\n",
                kFloats, kWindowSeconds);
    std::vector<std::string> header{"runs", "threads", "calls/s", "speed-up"};
    for (const Group& g : groups) header.push_back(std::string("in ") + g.name);
    bench::Table table(header);
    std::vector<std::string> lockHeader{"runs", "threads"};
    for (const Group& g : groups) lockHeader.push_back(g.name);
    bench::Table locks(lockHeader);
    // The libraries' own shares of the waits at the most threads.
    bench::Table perLibrary({"runs", "threads", "library", "kind", "wait share", "waits per call"});

    auto moduleCall = [&](int t) { module.run(runs.lines[t]); };
    auto rawCall = [&](int t) {
        bench::runRawAdd(raw.context, raw.device, rawQueues[t], program, runs.a[t], runs.b[t], kFloats);
    };
    for (const bool handWritten : {false, true}) {
        const char* what = handWritten ? "hand-written" : "QuorCL";
        double oneThread = 0;
        for (const int threads : {1, 2, 4, kMaxThreads}) {
            const Window w = handWritten ? measuredCalls(threads, kWindowSeconds, rawCall)
                                         : measuredCalls(threads, kWindowSeconds, moduleCall);
            module.host.clearCallbackLog();
            const double calls = w.calls, threadSeconds = threads * w.seconds, rate = calls / w.seconds;
            if (threads == 1) oneThread = rate;
            std::vector<std::string> row{what, std::to_string(threads), bench::formatNumber(rate, 0),
                                         bench::formatNumber(rate / oneThread, 2)};
            std::vector<std::string> lockRow{what, std::to_string(threads)};
            for (const Group& g : groups) {
                long long nanoseconds = 0, waits = 0, taken = 0;
                for (int o = 0; o <= kMaxObjects; ++o)
                    if (o == kUnknown ? g.kind == Kind::kRuntime
                                      : o < static_cast<int>(libraries.all().size()) && groupOf(o) == g.kind) {
                        nanoseconds += gWaitNanoseconds[o].load();
                        waits += gWaits[o].load();
                        taken += gLocks[o].load();
                    }
                const double wait = nanoseconds * 1e-9;
                row.push_back(bench::formatSeconds(wait / calls) + " (" +
                              bench::formatNumber(100 * wait / threadSeconds, 1) + "%)");
                lockRow.push_back(bench::formatNumber(taken / calls, 1) + " (" +
                                  bench::formatNumber(waits / calls, 2) + " waited)");
            }
            table.add(row);
            locks.add(lockRow);
            if (threads != kMaxThreads) continue;
            for (int o = 0; o < static_cast<int>(libraries.all().size()); ++o) {
                const double share = 100 * gWaitNanoseconds[o].load() * 1e-9 / threadSeconds;
                if (share < 0.05) continue;
                const char* kind = "other";
                for (const Group& g : groups)
                    if (g.kind == groupOf(o)) kind = g.name;
                const std::string& path = libraries.at(o).path;
                perLibrary.add({what, std::to_string(threads),
                                path.empty() ? "(executable)" : bench::LoadedLibraries::fileName(path), kind,
                                bench::formatNumber(share, 1) + "%",
                                bench::formatNumber(gWaits[o].load() / calls, 2)});
            }
        }
    }
    table.print();
    std::printf("\nLocks taken per call (of them and of futex waits, waited for):\n\n");
    locks.print();
    std::printf("\nLibraries whose locks were waited for at %d threads (share of the threads' time):\n\n",
                kMaxThreads);
    perLibrary.print();
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_lock_waits: %s\n", e.what());
    return 1;
}
