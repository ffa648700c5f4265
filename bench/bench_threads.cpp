// Threads: 1, 2, 4 and 8 host threads running small QuorCL kernels (/SRCB,
// 16 floats, each thread on its own two waves) on the same device at once,
// calls per second and speed-up over one thread. Beside it the same number
// of threads running the hand-written OpenCL steps, each on its own queue of
// one shared context, once keeping one built program (as the module's cache
// does) and once building it every call: how far the OpenCL implementation
// itself scales.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "BenchModule.h"
#include "BenchTiming.h"
#include "RawAddRun.h"
#include "RawOpenCL.h"

namespace {

constexpr long long kFloats = 16;
constexpr int kMaxThreads = 8;
constexpr double kWindowSeconds = 0.4;

// Calls per second of `threads` threads, each calling work(thread) until the
// window closes; the clock stops when the last thread has finished its call.
template <typename Work>
double callsPerSecond(int threads, Work work) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false}, stop{false};
    std::vector<long long> calls(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            while (!stop.load()) {
                work(t);
                ++calls[t];
            }
        });
    while (ready.load() < threads) std::this_thread::yield();
    const bench::Clock::time_point start = bench::Clock::now();
    go.store(true);
    std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
    stop.store(true);
    for (std::thread& t : pool) t.join();
    const double seconds = bench::secondsSince(start);
    long long total = 0;
    for (long long c : calls) total += c;
    return total / seconds;
}

}  // namespace

int main(int argc, char** argv) try {
    const int repetitions = bench::repetitionsFromArgs(argc, argv, 5);
    bench::BenchModule module;
    module.compileKernel(bench::kAddKernelSource, "addSource", "addBinary");
    const std::vector<unsigned char> binary = module.waveBytes("addBinary");
    const bench::RawProgram program{&binary, nullptr};

    const bench::BenchModule::ThreadRuns runs =
        module.makeAddRunsPerThread(kMaxThreads, kFloats, "addBinary");

    bench::RawOpenCL raw;
    const std::vector<cl_command_queue>& rawQueues = raw.queuesForThreads(kMaxThreads);

    auto moduleCall = [&](int t) {
        if (const int code = module.host.run(runs.lines[t]))
            throw std::runtime_error("QuorCL failed with " + std::to_string(code));
    };
    auto rawCall = [&](int t) {
        bench::runRawAdd(raw.context, raw.device, rawQueues[t], program, runs.a[t], runs.b[t], kFloats);
    };
    cl_program kept = bench::buildRawAddProgram(raw.context, raw.device, program);
    auto keptCall = [&](int t) {
        bench::runRawAddWithProgram(raw.context, rawQueues[t], kept, runs.a[t], runs.b[t], kFloats);
    };

    // Warm-up: every thread's queue in the module's pool exists before timing.
    callsPerSecond(kMaxThreads, moduleCall);
    callsPerSecond(kMaxThreads, rawCall);
    callsPerSecond(kMaxThreads, keptCall);
    module.host.clearCallbackLog();

    const int threadCounts[] = {1, 2, 4, 8};
    std::vector<bench::Alternative> alternatives;
    for (const int n : threadCounts) {
        // An alternative's "seconds" here is seconds per call, so medians and ratios read as usual.
        alternatives.push_back([&, n] { return 1 / callsPerSecond(n, moduleCall); });
        alternatives.push_back([&, n] { return 1 / callsPerSecond(n, keptCall); });
        alternatives.push_back([&, n] { return 1 / callsPerSecond(n, rawCall); });
    }
    const bench::Samples s = bench::runInterleaved(alternatives, repetitions, 0);

    std::printf("Host threads running QuorCL /SRCB on %lld floats at once, each on its own waves,\n"
                "against hand-written OpenCL threads (own queue each) keeping one program and\n"
                "building it every call; median of %d windows of %.1f s; machine: %u hardware\n"
                "threads\n\n",
                kFloats, repetitions, kWindowSeconds, std::thread::hardware_concurrency());
    bench::Table table({"threads", "QuorCL calls/s", "speed-up", "kept calls/s", "speed-up",
                        "QuorCL / kept", "building calls/s", "speed-up"});
    for (std::size_t k = 0; k < std::size(threadCounts); ++k) {
        const std::size_t m = 3 * k, kp = 3 * k + 1, bd = 3 * k + 2;
        table.add({std::to_string(threadCounts[k]), bench::formatNumber(1 / s.median(m), 0),
                   bench::formatNumber(s.ratio(0, m), 2), bench::formatNumber(1 / s.median(kp), 0),
                   bench::formatNumber(s.ratio(1, kp), 2), bench::formatNumber(s.ratio(kp, m), 3),
                   bench::formatNumber(1 / s.median(bd), 0), bench::formatNumber(s.ratio(2, bd), 2)});
    }
    table.print();
    clReleaseProgram(kept);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_threads: %s\n", e.what());
    return 1;
}
