// QuorCL against what a user would pick instead: the same add kernel in
// pyopencl (kernel built once, new buffers per call), served by
// pyopencl_add.py in a companion process and interleaved with the QuorCL runs.
// QuorCL runs from the compiled binary with default memory flags (copies in
// and back) and with use-host-memory (0x08: buffers over the waves, no copy).
#include <cstdio>
#include <string>

#include "BenchModule.h"
#include "BenchTiming.h"
#include "Companion.h"

// The companion is started before the module is loaded, so a machine without a working pyopencl
// ends early. The handler around the whole body turns a standard exception from any step into a
// message and exit status 1.
int main(int argc, char** argv) try {
    const int repetitions = bench::repetitionsFromArgs(argc, argv, 11);
    bench::Companion python(bench::PyopenclAddCommand());
    const std::string greeting = python.readLine();
    // A missing or different greeting counts as a skip, not a failure: status 0, with the
    // companion's own line as the reason.
    if (greeting != "ready") {
        std::printf("pyopencl comparison skipped (%s): %s\n", QUORCL_BENCH_PYTHON,
                    greeting.empty() ? "no answer" : greeting.c_str());
        return 0;
    }

    bench::BenchModule module;
    module.compileKernel(bench::kAddKernelSource, "addSource", "addBinary");
    // Two elements, both 8 (0x08), for the two waves a and b that the kernel line passes.
    Handle hostFlags = module.host.makeWave("hostFlags", 4, {2});
    module.host.setNumericValue(hostFlags, 0, 8);
    module.host.setNumericValue(hostFlags, 1, 8);

    std::printf("QuorCL (/SRCB, its program kept) against pyopencl (cached kernel, new\n"
                "buffers per call): add two float waves in place, median of %d interleaved\n"
                "samples; default = copies in and back, 0x08 = buffers over the host memory\n\n",
                repetitions);
    bench::Table table({"floats", "QuorCL", "pyopencl", "ratio", "QuorCL 0x08", "pyopencl host",
                        "ratio", "QuorCL 0x08 / pyopencl"});

    const long long sizes[] = {16, 64 * 1024, 16 * 1024 * 1024};
    for (const long long n : sizes) {
        module.makeFloatWave("a", n);
        module.makeFloatWave("b", n);
        const std::string run = module.quorCL() + " /KERN=\"add\" /SRCB=addBinary /GSZE={" + std::to_string(n) +
                                ",1,1} ";
        const std::string copyLine = run + "a, b";
        const std::string hostLine = run + "/MFLG=hostFlags a, b";
        // One untimed run of each line keeps first-use costs, such as building the program, out of
        // the samples.
        module.run(copyLine);
        module.run(hostLine);
        // Sized on the copying line and used for all four alternatives, so each sample averages
        // the same number of calls.
        const int batch = bench::callsPerSample(bench::secondsPerCall(3, [&] { module.run(copyLine); }));
        // A request reads like "16 copy 200" (floats, mode, calls); the reply must be one number,
        // in seconds per call to match the QuorCL samples. An empty reply ends the benchmark.
        auto pythonRun = [&](const char* mode) {
            const std::string answer =
                python.request(std::to_string(n) + " " + mode + " " + std::to_string(batch));
            if (answer.empty()) throw std::runtime_error("pyopencl companion stopped");
            return std::stod(answer);
        };
        // The order here fixes the indexes used below: 0 and 1 copy, 2 and 3 use host memory,
        // QuorCL first in each pair.
        const bench::Samples s = bench::runInterleaved(
            {[&] { return bench::secondsPerCall(batch, [&] { module.run(copyLine); }); },
             [&] { return pythonRun("copy"); },
             [&] { return bench::secondsPerCall(batch, [&] { module.run(hostLine); }); },
             [&] { return pythonRun("host"); }},
            repetitions);
        // ratio(0, 1) is QuorCL over pyopencl, so below 1 QuorCL is faster.
        table.add({std::to_string(n), bench::formatSeconds(s.median(0)),
                   bench::formatSeconds(s.median(1)), bench::formatNumber(s.ratio(0, 1), 3),
                   bench::formatSeconds(s.median(2)), bench::formatSeconds(s.median(3)),
                   bench::formatNumber(s.ratio(2, 3), 3), bench::formatNumber(s.ratio(2, 1), 3)});
        module.host.clearCallbackLog();
    }
    table.print();
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_pyopencl: %s\n", e.what());
    return 1;
}
