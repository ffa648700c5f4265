// Memory over long threaded runs: 100 000 QuorCL calls (16 floats) on 4
// persistent host threads, each on waves of its own that it makes anew before
// every call (as an analysis makes its data), going round 8 kept programs,
// from their binaries (/SRCB) and from their source (/SRCT), with no pause
// between the calls after the warm-up. Each
// run prints resident memory and heap in use after a warm-up and then every
// tenth of the calls, and, when the OpenCL test layer is linked in, the OpenCL
// objects created, retained and released; the summary gives the process's
// growth per run after the warm-up. Against it: the same runs with the
// program cache and the buffer pool off (QUORCL_PROGRAM_CACHE=0,
// QUORCL_BUFFER_POOL_BYTES=0: a build per call, so fewer calls), and first,
// as a reference, the same steps in hand-written OpenCL keeping the same 8
// programs: what the OpenCL implementation itself keeps per run. Each
// configuration runs in a process of its own (this program again, with
// --run), so that none inherits another's heap. The stand-in host's callback
// log (an inspection aid the application does not have) is emptied as the
// calls go, and so is the layer's call log.
//   bench_memory [--calls N] [--cache-off-calls N] [--reference-calls N]
//                [--warmup N] [--cache-off-warmup N] [--threads N] [--programs N]
//                [--floats N]
//   bench_memory --run reference|binary|text [the same options]
//                                  one configuration, in this process
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <cstdlib>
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


// A row of the memory table every tenth of the calls.
long long rowEvery(long long calls) { return calls >= 10 ? calls / 10 : 1; }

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

// OpenCL calls and objects from the warm-up's end to the run's, read when no
// call is under way; the layer's call log is emptied as the calls go.
class ObjectTally {
public:
    void reset() {
#ifdef QUORCL_BENCH_OPENCL_LAYER
        cltest::reset();
#endif
    }
    void trim() {
#ifdef QUORCL_BENCH_OPENCL_LAYER
        cltest::clearCallLog();
#endif
    }
    void collect() {
#ifdef QUORCL_BENCH_OPENCL_LAYER
        createdTotal = cltest::createdObjects();
        liveTotal = cltest::liveObjects();
        callTotal = cltest::callCounts();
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
        rows.push_back({calls, rss});
        table.add({std::to_string(calls), bench::formatNumber(rss / 1048576.0, 1) + " MiB",
                   bench::formatNumber((rss - rss0) / 1024.0, 0) + " KiB",
                   calls ? bench::formatNumber(double(rss - rss0) / calls, 0) + " B" : "",
                   bench::formatNumber((heap - heap0) / 1024.0, 0) + " KiB"});
    }
    void print() const { table.print(); }
    // Resident growth per call from the baseline to the last row, and over
    // the rows of the second half of the calls.
    double growthPerCall(long long calls) const {
        return calls > 0 && !rows.empty() ? double(rows.back().rss - rss0) / calls : 0;
    }
    double secondHalfGrowthPerCall(long long calls) const {
        for (const Row& r : rows)
            if (r.calls >= calls / 2 && r.calls < rows.back().calls)
                return double(rows.back().rss - r.rss) / double(rows.back().calls - r.calls);
        return 0;
    }

private:
    struct Row {
        long long calls, rss;
    };
    bench::Table table;
    std::vector<Row> rows;
    long long rss0 = 0, heap0 = 0;
};

// `threads` threads share warmup + calls calls of work(thread), handed out one
// at a time. Once the warm-up is done the main thread runs atBaseline() with
// no call under way; then, every 50 ms, poll(calls done since the warm-up)
// while the calls go on without a pause (a pause would let every run end,
// which is not what a long threaded analysis does), and once more when all
// are done. Returns the calls per second after the warm-up.
template <typename Work, typename Baseline, typename Poll>
double runCalls(int threads, long long warmup, long long calls, Work work, Baseline atBaseline,
                Poll poll) {
    std::mutex mutex;
    std::condition_variable changed;
    long long handedOut = 0, done = 0, limit = warmup;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                changed.wait(lock, [&] { return handedOut == warmup + calls || handedOut < limit; });
                if (handedOut == warmup + calls) return;
                ++handedOut;
                lock.unlock();
                work(t);
                lock.lock();
                ++done;
                changed.notify_all();
            }
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return done == warmup; });
        atBaseline();
        limit = warmup + calls;
        changed.notify_all();
    }
    const bench::Clock::time_point start = bench::Clock::now();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        long long d;
        {
            std::lock_guard<std::mutex> lock(mutex);
            d = done;
        }
        if (d == warmup + calls) break;
        poll(d - warmup);
    }
    const double seconds = bench::secondsSince(start);
    for (std::thread& t : pool) t.join();
    poll(calls);
    return calls / seconds;
}

struct Options {
    long long calls, cacheOffCalls, referenceCalls, warmup, cacheOffWarmup, floats;
    int threads, programs;
};

Options readOptions(int argc, char** argv) {
    Options o;
    o.calls = optionValue(argc, argv, "--calls", 100000);
    o.cacheOffCalls = optionValue(argc, argv, "--cache-off-calls", 4000);
    o.referenceCalls = optionValue(argc, argv, "--reference-calls", 40000);
    o.warmup = optionValue(argc, argv, "--warmup", 5000);
    o.cacheOffWarmup = optionValue(argc, argv, "--cache-off-warmup", 500);
    o.threads = static_cast<int>(optionValue(argc, argv, "--threads", 4));
    o.programs = static_cast<int>(optionValue(argc, argv, "--programs", 8));
    o.floats = optionValue(argc, argv, "--floats", 16);
    return o;
}

const char* optionText(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return nullptr;
}

// The add kernel with a second kernel whose name tells the programs apart, so
// that each has a source and a binary of its own.
std::string programSource(int k) {
    return std::string(bench::kAddKernelSource) + "__kernel void variant" + std::to_string(k) +
           "(__global float* a) { a[0] = " + std::to_string(k) + ".0f; }\n";
}

// The line of the growth that the parent reads from a run's output.
constexpr const char* kGrowthTag = "growth per run after warm-up:";

void printGrowth(const MemoryTable& table, long long calls) {
    std::printf("%s %.1f B (second half: %.1f B)\n", kGrowthTag, table.growthPerCall(calls),
                table.secondHalfGrowthPerCall(calls));
}

// Hand-written OpenCL: per call a kernel from the thread's next kept program,
// two buffers, two writes, the run, two reads and one finish, on a queue per
// thread.
void runReference(const Options& o, bench::BenchModule& module, ObjectTally& tally) {
    bench::RawOpenCL raw;
    const std::vector<cl_command_queue>& queues = raw.queuesForThreads(o.threads);
    std::vector<cl_program> programs;
    for (int k = 0; k < o.programs; ++k) {
        const std::vector<unsigned char> binary = module.waveBytes("bin" + std::to_string(k));
        programs.push_back(bench::buildRawAddProgram(raw.context, raw.device, {&binary, nullptr}));
    }
    const bench::BenchModule::ThreadRuns runs = module.makeAddRunsPerThread(o.threads, o.floats, "bin0");
    std::vector<long long> next(o.threads, 0);
    MemoryTable memory;
    long long nextRow = rowEvery(o.referenceCalls);
    const double rate = runCalls(
        o.threads, o.warmup, o.referenceCalls,
        [&](int t) {
            const cl_program program = programs[next[t]++ % o.programs];
            bench::runRawAddWithProgram(raw.context, queues[t], program, runs.a[t], runs.b[t],
                                        o.floats);
        },
        [&] {
            tally.reset();
            memory.baseline();
            memory.row(0);
        },
        [&](long long calls) {
            tally.trim();
            if (calls >= nextRow || calls == o.referenceCalls) {
                memory.row(calls);
                nextRow += rowEvery(o.referenceCalls);
            }
        });
    for (cl_program p : programs) clReleaseProgram(p);
    std::printf("Hand-written OpenCL: %lld runs over %d kept programs (built from the module's\n"
                "binaries) on %d threads, after %lld warm-up runs; %.0f runs/s\n\n",
                o.referenceCalls, o.programs, o.threads, o.warmup, rate);
    memory.print();
    printGrowth(memory, o.referenceCalls);
}

// QuorCL command lines: thread t runs a<t> += b<t>, going round the programs.
void runModule(const Options& o, bench::BenchModule& module, ObjectTally& tally, bool fromBinary,
               bool cacheOff) {
    const long long calls = cacheOff ? o.cacheOffCalls : o.calls;
    const long long warmup = cacheOff ? o.cacheOffWarmup : o.warmup;
    const bench::BenchModule::ThreadRuns runs = module.makeAddRunsPerThread(o.threads, o.floats, "bin0");
    std::vector<std::vector<std::string>> lines(o.threads);
    for (int t = 0; t < o.threads; ++t)
        for (int k = 0; k < o.programs; ++k)
            lines[t].push_back(module.addLine(
                (fromBinary ? "/SRCB=bin" : "/SRCT=src") + std::to_string(k), o.floats,
                "a" + std::to_string(t), "b" + std::to_string(t)));
    std::vector<long long> next(o.threads, 0);
    std::atomic<int> failures{0};
    MemoryTable memory;
    long long nextRow = rowEvery(calls);
    const double rate = runCalls(
        o.threads, warmup, calls,
        [&](int t) {
            // The thread's waves made anew, as an analysis makes its data before each call.
            module.makeFloatWave("a" + std::to_string(t), o.floats);
            module.makeFloatWave("b" + std::to_string(t), o.floats);
            if (module.host.run(lines[t][next[t]++ % o.programs]) != 0) failures.fetch_add(1);
        },
        [&] {
            module.host.clearCallbackLog();
            tally.reset();
            memory.baseline();
            memory.row(0);
        },
        [&](long long done) {
            module.host.clearCallbackLog();
            tally.trim();
            if (done >= nextRow || done == calls) {
                memory.row(done);
                nextRow += rowEvery(calls);
            }
        });
    tally.collect();
    std::printf("QuorCL %s over %d programs, %lld calls (%lld floats) on %d host threads, after\n"
                "%lld warm-up calls, %s; %.0f calls/s; %d failed calls\n\n",
                fromBinary ? "/SRCB" : "/SRCT", o.programs, calls, o.floats, o.threads, warmup,
                cacheOff ? "program cache and buffer pool off" : "programs kept", rate,
                failures.load());
    memory.print();
    std::printf("\n");
    tally.print();
    printGrowth(memory, calls);
}

// One configuration in this process.
int runOne(const Options& o, const std::string& what) {
    bench::BenchModule module;
    for (int k = 0; k < o.programs; ++k)
        module.compileKernel(programSource(k), "src" + std::to_string(k), "bin" + std::to_string(k));
    ObjectTally tally;
    const char* cache = std::getenv("QUORCL_PROGRAM_CACHE");
    const bool cacheOff = cache != nullptr && std::strcmp(cache, "0") == 0;
    if (what == "reference")
        runReference(o, module, tally);
    else if (what == "binary" || what == "text")
        runModule(o, module, tally, what == "binary", cacheOff);
    else
        throw std::runtime_error("--run takes reference, binary or text, not " + what);
    return 0;
}

// Each configuration as a process of its own; the growth it reports is read
// from its output, which is passed on.
double runChild(const char* exe, const std::string& environment, const std::string& what,
                const std::string& options) {
    const std::string command =
        "env " + environment + " '" + exe + "' --run " + what + " " + options;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) throw std::runtime_error("cannot run " + command);
    double growth = -1;
    char line[4096];
    while (std::fgets(line, sizeof line, child) != nullptr) {
        std::fputs(line, stdout);
        if (std::strncmp(line, kGrowthTag, std::strlen(kGrowthTag)) == 0)
            growth = std::atof(line + std::strlen(kGrowthTag));
    }
    std::fflush(stdout);
    if (pclose(child) != 0 || growth < 0) throw std::runtime_error(command + " failed");
    std::printf("\n");
    return growth;
}

}  // namespace

int main(int argc, char** argv) try {
    const Options o = readOptions(argc, argv);
    if (const char* what = optionText(argc, argv, "--run")) return runOne(o, what);

    char exe[4096] = {};
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0)
        throw std::runtime_error("cannot find this program's path");
    const std::string options =
        "--calls " + std::to_string(o.calls) + " --cache-off-calls " + std::to_string(o.cacheOffCalls) +
        " --reference-calls " + std::to_string(o.referenceCalls) + " --warmup " +
        std::to_string(o.warmup) + " --cache-off-warmup " + std::to_string(o.cacheOffWarmup) +
        " --threads " + std::to_string(o.threads) + " --programs " +
        std::to_string(o.programs) + " --floats " + std::to_string(o.floats);
    const std::string kept = "-u QUORCL_PROGRAM_CACHE -u QUORCL_BUFFER_POOL_BYTES";
    const std::string off = "QUORCL_PROGRAM_CACHE=0 QUORCL_BUFFER_POOL_BYTES=0";

    const double reference = runChild(exe, kept, "reference", options);
    bench::Table summary({"program", "kept: growth per run", "cache and pool off", "kept / off"});
    for (const char* what : {"binary", "text"}) {
        const double on = runChild(exe, kept, what, options);
        const double cacheOff = runChild(exe, off, what, options);
        summary.add({std::strcmp(what, "binary") == 0 ? "/SRCB" : "/SRCT",
                     bench::formatNumber(on, 1) + " B", bench::formatNumber(cacheOff, 1) + " B",
                     cacheOff > 0 ? bench::formatNumber(on / cacheOff, 2) : ""});
    }
    std::printf("Growth of the process per run after the warm-up (%d threads, %d programs; %lld\n"
                "calls kept, %lld with the cache and pool off); hand-written OpenCL keeping its\n"
                "programs: %.1f B a run\n\n",
                o.threads, o.programs, o.calls, o.cacheOffCalls, reference);
    summary.print();
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_memory: %s\n", e.what());
    return 1;
}
