// Memory over time: 100 000 QuorCL calls (/SRCB, 16 floats, on a few host
// threads at once, each on its own waves): resident memory and heap in use
// after a warm-up and then every 10 000 calls, and, when the OpenCL test
// layer is linked in, the OpenCL objects created, retained and released.
// First, as a reference, the same run in hand-written OpenCL: what the
// OpenCL implementation itself keeps per run. The stand-in host's callback
// log (an inspection aid the application does not have) is emptied as the
// calls go, and so is the layer's call log.
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchModule.h"
#include "BenchTiming.h"
#include "RawAddRun.h"
#include "RawOpenCL.h"

#ifdef QUORCL_BENCH_OPENCL_LAYER
#include "layer/OpenCLTestLayer.h"
#endif

namespace {

constexpr long long kFloats = 16;

long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

long long heapInUseBytes() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
}

long long optionValue(int argc, char** argv, const char* name, long long fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoll(argv[i + 1]);
    return fallback;
}

// OpenCL calls and objects summed over windows: the layer's counters are read
// and reset as the calls go, which keeps its call log short.
class ObjectTally {
public:
    void collect() {
#ifdef QUORCL_BENCH_OPENCL_LAYER
        const cltest::ObjectCounts created = cltest::createdObjects();
        const cltest::ObjectCounts live = cltest::liveObjects();
        const std::map<std::string, std::uint64_t> calls = cltest::callCounts();
        cltest::reset();
        add(createdTotal, created);
        add(liveTotal, live);
        for (const auto& [function, count] : calls) callTotal[function] += count;
#endif
    }
    void reset() {
#ifdef QUORCL_BENCH_OPENCL_LAYER
        cltest::reset();
#endif
    }
    void print() const {
#ifdef QUORCL_BENCH_OPENCL_LAYER
        struct Kind {
            const char* name;
            long long cltest::ObjectCounts::*count;
            const char* suffix;
        };
        const Kind kinds[] = {
            {"contexts", &cltest::ObjectCounts::contexts, "Context"},
            {"command queues", &cltest::ObjectCounts::queues, "CommandQueue"},
            {"programs", &cltest::ObjectCounts::programs, "Program"},
            {"kernels", &cltest::ObjectCounts::kernels, "Kernel"},
            {"memory objects", &cltest::ObjectCounts::memObjects, "MemObject"},
            {"events", &cltest::ObjectCounts::events, "Event"},
            {"devices", &cltest::ObjectCounts::devices, "Device"},
        };
        bench::Table table({"OpenCL object", "created", "retained", "released", "still held"});
        for (const Kind& k : kinds) {
            auto calls = [&](const std::string& f) {
                auto it = callTotal.find(f);
                return it == callTotal.end() ? 0ULL : static_cast<unsigned long long>(it->second);
            };
            table.add({k.name, std::to_string(createdTotal.*k.count),
                       std::to_string(calls(std::string("clRetain") + k.suffix)),
                       std::to_string(calls(std::string("clRelease") + k.suffix)),
                       std::to_string(liveTotal.*k.count)});
        }
        table.print();
#else
        std::printf("OpenCL object counts: not measured (the OpenCL test layer is built with the "
                    "tests: configure with QUORCL_BUILD_TESTS=ON)\n");
#endif
    }

private:
#ifdef QUORCL_BENCH_OPENCL_LAYER
    static void add(cltest::ObjectCounts& sum, const cltest::ObjectCounts& c) {
        sum.contexts += c.contexts;
        sum.queues += c.queues;
        sum.programs += c.programs;
        sum.kernels += c.kernels;
        sum.memObjects += c.memObjects;
        sum.events += c.events;
        sum.samplers += c.samplers;
        sum.devices += c.devices;
    }
    cltest::ObjectCounts createdTotal, liveTotal;
    std::map<std::string, std::uint64_t> callTotal;
#endif
};

// Resident memory and heap in use against a baseline, one row per checkpoint.
class MemoryTable {
public:
    MemoryTable() : table({"calls after warm-up", "resident", "growth", "per call", "heap in use growth"}) {}
    void baseline() {
        rss0 = residentBytes();
        heap0 = heapInUseBytes();
    }
    void row(long long calls) {
        const long long rss = residentBytes(), heap = heapInUseBytes();
        table.add({std::to_string(calls), bench::formatNumber(rss / 1048576.0, 1) + " MiB",
                   bench::formatNumber((rss - rss0) / 1024.0, 0) + " KiB",
                   calls ? bench::formatNumber(double(rss - rss0) / calls, 0) + " B" : "",
                   bench::formatNumber((heap - heap0) / 1024.0, 0) + " KiB"});
    }
    void print() const { table.print(); }

private:
    bench::Table table;
    long long rss0 = 0, heap0 = 0;
};

// `threads` threads share warmup + calls calls of work(thread), handed out one
// at a time. Every 50 ms the main thread stops handing out calls, waits for
// those under way, and runs atBaseline() (once, at the end of the warm-up) or
// poll(calls since the warm-up), so that both see no run half done.
// Returns the calls per second after the warm-up.
template <typename Work, typename Baseline, typename Poll>
double runCalls(int threads, long long warmup, long long calls, Work work, Baseline atBaseline,
                Poll poll) {
    std::mutex mutex;
    std::condition_variable changed;
    long long handedOut = 0, done = 0, limit = warmup;
    bool paused = false;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                changed.wait(lock, [&] { return handedOut == warmup + calls || (!paused && handedOut < limit); });
                if (handedOut == warmup + calls) return;
                ++handedOut;
                lock.unlock();
                work(t);
                lock.lock();
                ++done;
                changed.notify_all();
            }
        });
    // Runs f with every call handed out so far finished and no new one begun.
    auto quiet = [&](auto f) {
        std::unique_lock<std::mutex> lock(mutex);
        paused = true;
        changed.wait(lock, [&] { return done == handedOut; });
        f(done);
        paused = false;
        changed.notify_all();
    };
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return done == warmup; });
        atBaseline();
        limit = warmup + calls;
        changed.notify_all();
    }
    const bench::Clock::time_point start = bench::Clock::now();
    for (bool finished = false; !finished;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        quiet([&](long long d) {
            poll(d - warmup);
            finished = d == warmup + calls;
        });
    }
    const double seconds = bench::secondsSince(start);
    for (std::thread& t : pool) t.join();
    return calls / seconds;
}

}  // namespace

int main(int argc, char** argv) try {
    const long long totalCalls = optionValue(argc, argv, "--calls", 100000);
    const long long referenceCalls = optionValue(argc, argv, "--reference-calls", 10000);
    const long long warmupCalls = optionValue(argc, argv, "--warmup", 2000);
    const int threads = static_cast<int>(optionValue(argc, argv, "--threads", 4));
    const long long checkpoint = 10000;

    bench::BenchModule module;
    module.compileKernel(bench::kAddKernelSource, "addSource", "addBinary");
    const std::vector<unsigned char> binary = module.waveBytes("addBinary");
    const bench::BenchModule::ThreadRuns runs =
        module.makeAddRunsPerThread(threads, kFloats, "addBinary");
    ObjectTally tally;

    MemoryTable reference;
    if (referenceCalls > 0) {
        bench::RawOpenCL raw;
        const std::vector<cl_command_queue>& queues = raw.queuesForThreads(threads);
        const bench::RawProgram program{&binary, nullptr};
        long long nextRow = referenceCalls;
        const double rate = runCalls(
            threads, warmupCalls, referenceCalls,
            [&](int t) {
                bench::runRawAdd(raw.context, raw.device, queues[t], program, runs.a[t], runs.b[t],
                                 kFloats);
            },
            [&] {
                tally.reset();
                reference.baseline();
                reference.row(0);
            },
            [&](long long calls) {
                tally.reset();
                if (calls >= nextRow) {
                    reference.row(calls);
                    nextRow += checkpoint;
                }
            });
        std::printf("Reference: %lld runs in hand-written OpenCL (the same steps, same binary) on %d\n"
                    "threads, after %lld warm-up runs; %.0f runs/s\n\n",
                    referenceCalls, threads, warmupCalls, rate);
        reference.print();
        std::printf("\n");
    }

    std::atomic<int> failures{0};
    MemoryTable memory;
    long long nextRow = checkpoint;
    const double rate = runCalls(
        threads, warmupCalls, totalCalls,
        [&](int t) {
            if (module.host.run(runs.lines[t]) != 0) failures.fetch_add(1);
        },
        [&] {
            module.host.clearCallbackLog();
            tally.reset();
            memory.baseline();
            memory.row(0);
        },
        [&](long long calls) {
            module.host.clearCallbackLog();
            tally.collect();
            if (calls >= nextRow) {
                memory.row(calls);
                nextRow += checkpoint;
            }
        });
    module.host.clearCallbackLog();
    tally.collect();

    std::printf("Memory over %lld QuorCL calls (/SRCB, %lld floats) on %d host threads, after %lld\n"
                "warm-up calls; %.0f calls/s; %d failed calls\n\n",
                totalCalls, kFloats, threads, warmupCalls, rate, failures.load());
    memory.print();
    std::printf("\n");
    tally.print();
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_memory: %s\n", e.what());
    return 1;
}
