// Memory over time: 100 000 QuorCL calls (/SRCB, 16 floats, on a few host
// threads at once, each on its own waves): resident memory and heap in use
// after a warm-up and then every 10 000 calls, and, when the OpenCL test
// layer is linked in, the OpenCL objects created, retained and released.
// The stand-in host's callback log (an inspection aid the application does
// not have) is emptied as the calls go, and so is the layer's call log.
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BenchModule.h"
#include "BenchTiming.h"

#ifdef QUORCL_BENCH_OPENCL_LAYER
#include "OpenCLTestLayer.h"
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

}  // namespace

int main(int argc, char** argv) try {
    const long long totalCalls = optionValue(argc, argv, "--calls", 100000);
    const long long warmupCalls = optionValue(argc, argv, "--warmup", 2000);
    const int threads = static_cast<int>(optionValue(argc, argv, "--threads", 4));
    const long long checkpoint = 10000;

    bench::BenchModule module;
    module.compileKernel(bench::kAddKernelSource, "addSource", "addBinary");
    std::vector<std::string> lines;
    for (int t = 0; t < threads; ++t) {
        const std::string a = "a" + std::to_string(t), b = "b" + std::to_string(t);
        module.makeFloatWave(a, kFloats);
        module.makeFloatWave(b, kFloats);
        lines.push_back("QuorCL /KERN=\"add\" /SRCB=addBinary /GSZE={" + std::to_string(kFloats) +
                        ",1,1} " + a + ", " + b);
    }

    // Calls are handed out one at a time from a shared counter: warm-up
    // first, then, once the main thread has taken its baseline, the rest.
    std::atomic<long long> next{0}, done{0};
    std::atomic<long long> limit{warmupCalls};
    std::atomic<int> failures{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (;;) {
                const long long lim = limit.load();
                long long k = next.load();
                if (k >= warmupCalls + totalCalls) return;
                if (k >= lim || !next.compare_exchange_weak(k, k + 1)) {
                    std::this_thread::yield();
                    continue;
                }
                if (module.host.run(lines[t]) != 0) failures.fetch_add(1);
                done.fetch_add(1);
            }
        });

    ObjectTally tally;
    while (done.load() < warmupCalls) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    module.host.clearCallbackLog();
    tally.reset();
    const long long rss0 = residentBytes(), heap0 = heapInUseBytes();
    const bench::Clock::time_point start = bench::Clock::now();
    limit.store(warmupCalls + totalCalls);

    bench::Table table({"calls after warm-up", "resident", "growth", "heap in use growth"});
    auto row = [&](long long calls) {
        const long long rss = residentBytes(), heap = heapInUseBytes();
        table.add({std::to_string(calls), bench::formatNumber(rss / 1048576.0, 1) + " MiB",
                   bench::formatNumber((rss - rss0) / 1024.0, 0) + " KiB",
                   bench::formatNumber((heap - heap0) / 1024.0, 0) + " KiB"});
    };
    row(0);
    long long nextRow = checkpoint;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        module.host.clearCallbackLog();
        tally.collect();
        const long long calls = done.load() - warmupCalls;
        if (calls >= nextRow) {
            row(calls);
            nextRow += checkpoint;
        }
        if (calls >= totalCalls) break;
    }
    for (std::thread& t : pool) t.join();
    module.host.clearCallbackLog();
    tally.collect();
    const double seconds = bench::secondsSince(start);

    std::printf("Memory over %lld QuorCL calls (/SRCB, %lld floats) on %d host threads, after %lld\n"
                "warm-up calls; %.0f calls/s; %d failed calls\n\n",
                totalCalls, kFloats, threads, warmupCalls, totalCalls / seconds, failures.load());
    table.print();
    std::printf("\n");
    tally.print();
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_memory: %s\n", e.what());
    return 1;
}
