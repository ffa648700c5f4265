// QuorCL per call against the floor of a per-call loop: hand-written OpenCL
// that keeps its program, kernel and buffers and sets the arguments once, so
// that a call is two writes, the kernel, two reads and one finish. Beside it
// the hand-written loop that keeps its program only (a kernel and two buffers
// per call), pyopencl with its kernel and buffers kept (the same steps), and
// QuorCL from a record filled directly and from a quorhost script line, /SRCT
// and /SRCB, its program kept. Two float waves, a += b, words 0, at 16, 64 K
// and 16 M floats. Every side copies from and to the host's waves, aligned as
// the host aligns them (pyopencl's arrays are aligned alike).
//
// Without --cores it runs itself twice: pinned to one core, every side on one
// thread; and on 8 cores, every side on 1 and on 8 threads at once, each
// thread with waves, queue and objects of its own; there the script line also
// runs through "Threads /R=m 8", whose threads share one pair of waves. A run
// pins itself before its first OpenCL call, so that the driver's own threads
// keep to the same cores: the first of the cores the process may use
// (taskset -c 7-14 bench_floor picks 7, then 7-14).
//   --cores N       pin to N cores and make that run's table only
//   --threads T     with --cores: the thread table at 1 and T threads
//   --picture FILE  with --cores 1: also the per-call times from 16 to 16 M
//                   floats (powers of 4), written into FILE (its lines of this
//                   platform replaced) for docs/pictures/per-call-time.py
//   --reps N        samples per figure
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchModule.h"
#include "BenchTiming.h"
#include "Companion.h"
#include "RawAddRun.h"
#include "RawKeptBuffersRun.h"
#include "RawOpenCL.h"

namespace {

constexpr int kThreadCores = 8;

std::string argument(int argc, char** argv, const char* name, const std::string& fallback = "") {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

std::vector<int> allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) throw std::runtime_error("sched_getaffinity failed");
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cores.push_back(c);
    return cores;
}

// Pins the process to the first `count` cores it may use; returns them as "7" or "7,8,9".
std::string pinToFirstCores(int count) {
    std::vector<int> cores = allowedCores();
    if (static_cast<int>(cores.size()) > count) cores.resize(static_cast<std::size_t>(count));
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string named;
    for (int c : cores) {
        CPU_SET(c, &set);
        named += (named.empty() ? "" : ",") + std::to_string(c);
    }
    if (sched_setaffinity(0, sizeof set, &set) != 0) throw std::runtime_error("sched_setaffinity failed");
    return named;
}

// This program again with `args`, waited for; false when it failed.
bool runSelf(const std::vector<std::string>& args) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        std::vector<char*> argv;
        static char self[] = "/proc/self/exe";
        argv.push_back(self);
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(self, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The sides of one host thread at one size: its waves, the floor loop over
// them, QuorCL's records and lines over them.
struct ThreadSides {
    float* a = nullptr;
    float* b = nullptr;
    cl_command_queue queue = nullptr;
    std::unique_ptr<bench::RawFloorLoop> floor;
    std::optional<quorhost::ParamRecord> recordSource, recordBinary;
    std::string lineSource, lineBinary;
};

class FloorBench {
public:
    FloorBench(int threads, int repetitions)
        : threads(threads), repetitions(repetitions), python(bench::PyopenclAddCommand()) {
        withPython = python.readLine() == "ready";
        module.compileKernel(bench::kAddKernelSource, "addSource", "addBinary");
        binary = module.waveBytes("addBinary");
        program = bench::buildRawAddProgram(raw.context, raw.device, {&binary, nullptr});
        kernelName = bench::makeTextHandle(bench::kAddKernelName);
        sourceText = bench::makeTextHandle(bench::kAddKernelSource);
        raw.queuesForThreads(threads);
    }
    ~FloorBench() {
        sides.clear();
        clReleaseProgram(program);
        DisposeHandle(sourceText);
        DisposeHandle(kernelName);
    }

    bool hasPython() const { return withPython; }

    // Every thread's sides over waves of n floats, each side run once.
    void prepare(long long n) {
        floats = n;
        sides.clear();
        const std::vector<cl_command_queue>& queues = raw.queuesForThreads(threads);
        const size_t bytes = static_cast<size_t>(n) * sizeof(float);
        const std::string flags = module.quorCL() + " /KERN=\"" + std::string(bench::kAddKernelName) +
                                  "\" /GSZE={" + std::to_string(n) + ",1,1} ";
        for (int t = 0; t < threads; ++t) {
            const std::string a = "a" + std::to_string(t), b = "b" + std::to_string(t);
            Handle aWave = module.makeFloatWave(a, n), bWave = module.makeFloatWave(b, n);
            auto s = std::make_unique<ThreadSides>();
            s->a = static_cast<float*>(module.host.waveData(aWave));
            s->b = static_cast<float*>(module.host.waveData(bWave));
            s->queue = queues[static_cast<std::size_t>(t)];
            s->floor = std::make_unique<bench::RawFloorLoop>(
                raw.context, s->queue, program, bench::kAddKernelName, static_cast<size_t>(n),
                std::vector<bench::RawArgument>{{s->a, 0}, {s->b, 0}}, bytes);
            s->recordSource.emplace(module.addRecord(nullptr, sourceText, kernelName, aWave, bWave, n));
            s->recordBinary.emplace(
                module.addRecord(module.host.wave("addBinary"), sourceText, kernelName, aWave, bWave, n));
            s->lineSource = flags + "/SRCT=addSource " + a + ", " + b;
            s->lineBinary = flags + "/SRCB=addBinary " + a + ", " + b;
            sides.push_back(std::move(s));
        }
        for (int t = 0; t < threads; ++t)
            for (const Side& side : allSides()) side.call(t);
        module.host.clearCallbackLog();
    }

    // One way of making a call, on host thread t.
    struct Side {
        std::string name;
        std::function<void(int)> call;
    };
    std::vector<Side> allSides() {
        return {
            {"floor: hand-written, all kept", [this](int t) { sides[t]->floor->run(); }},
            {"hand-written, program kept",
             [this](int t) {
                 bench::runRawAddWithProgram(raw.context, sides[t]->queue, program, sides[t]->a, sides[t]->b,
                                             static_cast<size_t>(floats));
             }},
            {"QuorCL record /SRCT", [this](int t) { module.runRecord(*sides[t]->recordSource); }},
            {"QuorCL record /SRCB", [this](int t) { module.runRecord(*sides[t]->recordBinary); }},
            {"QuorCL line /SRCT", [this](int t) { module.run(sides[t]->lineSource); }},
            {"QuorCL line /SRCB", [this](int t) { module.run(sides[t]->lineBinary); }},
        };
    }

    // pyopencl's kept loop: seconds per call of `calls` calls on each of `onThreads` threads.
    double pyopencl(int calls, int onThreads) {
        const std::string answer = python.request(std::to_string(floats) + " kept " + std::to_string(calls) + " " +
                                                  std::to_string(onThreads));
        if (answer.empty()) throw std::runtime_error("pyopencl companion stopped");
        return std::stod(answer);
    }

    // A sample's calls so that it lasts about `target` seconds (at least one).
    static int callsFor(double secondsPerCall, double target) {
        return std::max(1, static_cast<int>(target / secondsPerCall));
    }

    const int threads;
    const int repetitions;
    bench::BenchModule module;
    bench::RawOpenCL raw;
    bench::Companion python;
    bool withPython = false;
    std::vector<unsigned char> binary;
    cl_program program = nullptr;
    Handle kernelName = nullptr, sourceText = nullptr;
    long long floats = 0;
    std::vector<std::unique_ptr<ThreadSides>> sides;
};

std::string ratioText(double value) { return bench::formatNumber(value, 2); }

// The one-core table: each side on one thread, interleaved, at each size; with
// `curve` the medians of the sides the picture shows, by size.
struct CurvePoint {
    std::string series;
    long long floats;
    double seconds;
};

void oneCoreTable(FloorBench& bench, const std::vector<long long>& sizes, std::vector<CurvePoint>* curve) {
    std::vector<FloorBench::Side> sides = bench.allSides();
    bench::Table table({"floats", "side", "per call", "/ floor", "/ program kept", "/ pyopencl"});
    for (const long long n : sizes) {
        bench.prepare(n);
        std::vector<bench::Alternative> alternatives;
        for (const FloorBench::Side& side : sides) {
            const int batch = bench::callsPerSample(bench::secondsPerCall(3, [&] { side.call(0); }));
            alternatives.push_back([&side, batch] { return bench::secondsPerCall(batch, [&] { side.call(0); }); });
        }
        const std::size_t py = alternatives.size();
        if (bench.hasPython()) {
            const int batch = bench::callsPerSample(bench.pyopencl(3, 1));
            alternatives.push_back([&bench, batch] { return bench.pyopencl(batch, 1); });
        }
        const bench::Samples s = bench::runInterleaved(alternatives, bench.repetitions);
        std::vector<std::string> names;
        for (const FloorBench::Side& side : sides) names.push_back(side.name);
        if (bench.hasPython()) names.push_back("pyopencl, kernel and buffers kept");
        for (std::size_t i = 0; i < names.size(); ++i)
            table.add({std::to_string(n), names[i], bench::formatSeconds(s.median(i)), ratioText(s.ratio(i, 0)),
                       ratioText(s.ratio(i, 1)), bench.hasPython() ? ratioText(s.ratio(i, py)) : "-"});
        if (curve != nullptr) {
            const std::pair<const char*, std::size_t> shown[] = {
                {"floor", 0}, {"program kept", 1}, {"QuorCL record", 2}, {"QuorCL line", 4}, {"pyopencl", py}};
            for (const auto& [series, i] : shown)
                if (i < names.size()) curve->push_back({series, n, s.median(i)});
        }
        bench.module.host.clearCallbackLog();
    }
    table.print();
}

// The thread table: each side on 1 and on T threads at once, interleaved.
void threadTable(FloorBench& bench, const std::vector<long long>& sizes) {
    const int T = bench.threads;
    std::vector<FloorBench::Side> sides = bench.allSides();
    // The sides measured on threads: the floor, the program kept, /SRCT by record and by line.
    sides = {sides[0], sides[1], sides[2], sides[4]};
    const double target = 0.05;
    bench::Table table({"floats", "side", "1 thread", std::to_string(T) + " threads", "speed-up",
                        "/ floor, 1", "/ floor, " + std::to_string(T)});
    for (const long long n : sizes) {
        bench.prepare(n);
        std::vector<bench::Alternative> alternatives;  // side k: 2k on one thread, 2k + 1 on T
        std::vector<std::string> names;
        for (const FloorBench::Side& side : sides) {
            const int batch = FloorBench::callsFor(bench::secondsPerCall(3, [&] { side.call(0); }), target);
            for (const int on : {1, T})
                alternatives.push_back([&side, batch, on] {
                    return bench::secondsPerCallOnThreads(on, batch, [&](int t) { side.call(t); });
                });
            names.push_back(side.name);
        }
        // The script line through the host's own threads, started once for the sample's runs.
        const std::string line = bench.sides[0]->lineSource;
        const int lineBatch = FloorBench::callsFor(bench::secondsPerCall(3, [&] { bench.module.run(line); }), target);
        for (const int on : {1, T})
            alternatives.push_back([&bench, line, lineBatch, on] {
                const std::string threads =
                    "Threads /R=" + std::to_string(lineBatch) + " " + std::to_string(on) + " " + line;
                return bench::secondsPerCall(1, [&] { bench.module.run(threads); }) / (lineBatch * on);
            });
        names.push_back("QuorCL line /SRCT, Threads /R (waves shared)");
        if (bench.hasPython()) {
            const int batch = FloorBench::callsFor(bench.pyopencl(3, 1), target);
            bench.pyopencl(1, T);  // every thread's loop made before the samples
            for (const int on : {1, T}) alternatives.push_back([&bench, batch, on] { return bench.pyopencl(batch, on); });
            names.push_back("pyopencl, kernel and buffers kept");
        }
        const bench::Samples s = bench::runInterleaved(alternatives, bench.repetitions);
        for (std::size_t k = 0; k < names.size(); ++k) {
            const std::size_t one = 2 * k, many = 2 * k + 1;
            table.add({std::to_string(n), names[k], bench::formatSeconds(s.median(one)),
                       bench::formatSeconds(s.median(many)), ratioText(s.ratio(one, many)),
                       ratioText(s.ratio(one, 0)), ratioText(s.ratio(many, 1))});
        }
        bench.module.host.clearCallbackLog();
    }
    table.print();
}

// The picture's data file with this platform's lines replaced by `curve`.
void writeCurve(const std::string& path, const bench::BenchTarget& target, const std::string& cores, int repetitions,
                const std::vector<CurvePoint>& curve) {
    std::vector<std::string> kept;
    {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#' && line.compare(0, target.platformName.size() + 1,
                                                                target.platformName + "\t") != 0)
                kept.push_back(line);
    }
    std::ofstream out(path);
    out << "# bench_floor --picture: per call, two float waves, a += b, words 0; medians of " << repetitions
        << " interleaved samples, one core\n"
        << "# platform\tdevice\tcores\tseries\tfloats\tseconds\n";
    for (const std::string& line : kept) out << line << "\n";
    for (const CurvePoint& p : curve) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.4g", p.seconds);
        out << target.platformName << "\t" << target.deviceName << "\t" << cores << "\t" << p.series << "\t"
            << p.floats << "\t" << seconds << "\n";
    }
    if (!out) throw std::runtime_error("cannot write " + path);
    std::printf("\nThe per-call times by size are in %s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) try {
    const std::string reps = argument(argc, argv, "--reps");
    const std::string cores = argument(argc, argv, "--cores");
    if (cores.empty()) {
        std::vector<std::string> common;
        if (!reps.empty()) common = {"--reps", reps};
        std::vector<std::string> one = {"--cores", "1"}, many = {"--cores", std::to_string(kThreadCores), "--threads",
                                                                 std::to_string(kThreadCores)};
        one.insert(one.end(), common.begin(), common.end());
        many.insert(many.end(), common.begin(), common.end());
        const bool oneOk = runSelf(one);
        std::printf("\n");
        const bool manyOk = runSelf(many);
        return oneOk && manyOk ? 0 : 1;
    }
    const int coreCount = std::max(1, std::atoi(cores.c_str()));
    const std::string pinned = pinToFirstCores(coreCount);
    const int usable = static_cast<int>(allowedCores().size());
    const int threads = std::max(1, std::min(usable, std::atoi(argument(argc, argv, "--threads", "1").c_str())));
    const int repetitions = bench::repetitionsFromArgs(argc, argv, threads > 1 ? 7 : 11);
    const std::string picture = argument(argc, argv, "--picture");

    FloorBench bench(threads, repetitions);
    const std::vector<long long> sizes = {16, 64 * 1024, 16 * 1024 * 1024};
    if (threads == 1) {
        std::printf("Pinned to core %s: per call, two float waves, a += b, words 0, every side on one thread;\n"
                    "medians of %d interleaved samples, ratios the medians of paired samples%s\n\n",
                    pinned.c_str(), repetitions, bench.hasPython() ? "" : "; pyopencl unavailable");
        oneCoreTable(bench, sizes, nullptr);
        if (!picture.empty()) {
            std::vector<long long> curveSizes;
            for (long long n = 16; n <= 16 * 1024 * 1024; n *= 4) curveSizes.push_back(n);
            std::vector<CurvePoint> curve;
            std::printf("\nFor the picture, %zu sizes:\n\n", curveSizes.size());
            oneCoreTable(bench, curveSizes, &curve);
            writeCurve(picture, bench.module.target, pinned, repetitions, curve);
        }
    } else {
        std::printf("On cores %s (%d threads): per call of all threads, two float waves, a += b, words 0;\n"
                    "each thread its own waves, queue and objects; medians of %d interleaved samples,\n"
                    "speed-up and ratios the medians of paired samples%s\n\n",
                    pinned.c_str(), threads, repetitions, bench.hasPython() ? "" : "; pyopencl unavailable");
        threadTable(bench, sizes);
    }
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_floor: %s\n", e.what());
    return 1;
}
