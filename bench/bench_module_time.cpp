// The module's own time per QuorCL call: the time of a run less the time the
// calling thread spent inside OpenCL calls, which the OpenCL test layer keeps
// (so this benchmark is built with the layer, and needs the tests configured).
// What is left is the module's parameter checks, wave reads, program lookup
// and wrapper work, and the stand-in host's record handling; with a command
// line, the host's parsing of the line too. /SRCB and /SRCT, the program kept
// by the cache, at 16, 64 K and 16 M floats (copies into new buffers are
// OpenCL's, so the size should not change the figure).
#include <cstdio>
#include <string>
#include <vector>

#include "BenchModule.h"
#include "BenchTiming.h"

#ifdef QUORCL_BENCH_OPENCL_LAYER
#include "layer/OpenCLTestLayer.h"
#endif

int main(int argc, char** argv) try {
#ifndef QUORCL_BENCH_OPENCL_LAYER
    (void)argc;
    (void)argv;
    std::printf("bench_module_time needs the OpenCL test layer: configure with the tests\n");
    return 0;
#else
    const int repetitions = bench::repetitionsFromArgs(argc, argv, 9);
    bench::BenchModule module;
    module.compileKernel(bench::kAddKernelSource, "addSource", "addBinary");
    Handle kernelName = bench::makeTextHandle(bench::kAddKernelName);
    Handle sourceText = bench::makeTextHandle(bench::kAddKernelSource);

    std::printf("The module's own time per QuorCL call: run time less the time inside OpenCL\n"
                "calls (the test layer's own work counted as OpenCL's); median of %d samples\n\n",
                repetitions);
    bench::Table table({"program", "floats", "record run", "inside OpenCL", "own time",
                        "line run", "own time with the line"});

    // Per call: the whole time and the time outside OpenCL, of `batch` calls.
    struct Split {
        double whole, outside;
    };
    const auto timeSplit = [](int batch, const auto& call) {
        cltest::reset();  // the layer's call log would grow with every call
        const std::chrono::nanoseconds insideBefore = cltest::threadTimeInOpenCL();
        const bench::Clock::time_point start = bench::Clock::now();
        for (int i = 0; i < batch; ++i) call();
        const double whole = bench::secondsSince(start);
        const double inside =
            std::chrono::duration<double>(cltest::threadTimeInOpenCL() - insideBefore).count();
        return Split{whole / batch, (whole - inside) / batch};
    };

    const long long sizes[] = {16, 64 * 1024, 16 * 1024 * 1024};
    for (const bool fromBinary : {true, false}) {
        for (const long long n : sizes) {
            Handle a = module.makeFloatWave("a", n);
            Handle b = module.makeFloatWave("b", n);
            quorhost::ParamRecord record = module.addRecord(
                fromBinary ? module.host.wave("addBinary") : nullptr, sourceText, kernelName, a, b, n);
            const std::string line = module.quorCL() + " /KERN=\"add\" " +
                                     (fromBinary ? "/SRCB=addBinary" : "/SRCT=addSource") +
                                     " /GSZE={" + std::to_string(n) + ",1,1} a, b";
            auto recordRun = [&] { module.runRecord(record); };
            auto lineRun = [&] { module.run(line); };
            recordRun();
            lineRun();
            const int batch = bench::callsPerSample(bench::secondsPerCall(3, recordRun));
            std::vector<double> whole, outside, lineWhole, lineOutside;
            for (int r = 0; r < repetitions; ++r) {
                const Split s = timeSplit(batch, recordRun);
                whole.push_back(s.whole);
                outside.push_back(s.outside);
                const Split l = timeSplit(batch, lineRun);
                lineWhole.push_back(l.whole);
                lineOutside.push_back(l.outside);
            }
            const double wholeMedian = bench::median(whole);
            const double outsideMedian = bench::median(outside);
            table.add({fromBinary ? "/SRCB" : "/SRCT", std::to_string(n),
                       bench::formatSeconds(wholeMedian),
                       bench::formatSeconds(wholeMedian - outsideMedian),
                       bench::formatSeconds(outsideMedian),
                       bench::formatSeconds(bench::median(lineWhole)),
                       bench::formatSeconds(bench::median(lineOutside))});
            module.host.clearCallbackLog();
        }
    }
    table.print();
    DisposeHandle(sourceText);
    DisposeHandle(kernelName);
    return 0;
#endif
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_module_time: %s\n", e.what());
    return 1;
}
