// What the module costs over the OpenCL work a kernel run requires: QuorCL
// through the stand-in host against hand-written OpenCL doing the same steps
// (program from the same binary or source, build, kernel, two buffers, two
// writes, arguments, kernel, two reads, one finish) on a context and queue
// made once. QuorCL is timed twice: from a command line the host parses, and
// from a runtime-parameter record filled once (the module's cost alone). The
// module runs with its program cache off, so that both build every call
// (bench_program_cache compares the kept programs).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchModule.h"
#include "BenchTiming.h"
#include "RawAddRun.h"
#include "RawOpenCL.h"

int main(int argc, char** argv) try {
    const int repetitions = bench::repetitionsFromArgs(argc, argv, 11);
    setenv("QUORCL_PROGRAM_CACHE", "0", 1);
    bench::BenchModule module;
    bench::RawOpenCL raw;
    module.compileKernel(bench::kAddKernelSource, "addSource", "addBinary");
    const std::vector<unsigned char> binary = module.waveBytes("addBinary");
    const std::string source = bench::kAddKernelSource;

    Handle kernelName = bench::makeTextHandle(bench::kAddKernelName);
    Handle sourceText = bench::makeTextHandle(source);

    std::printf("QuorCL against hand-written OpenCL: add two float waves in place,\n"
                "median of %d interleaved samples; ratio = QuorCL / hand-written\n\n",
                repetitions);
    bench::Table table({"program", "floats", "hand-written", "QuorCL line", "ratio",
                        "QuorCL record", "ratio"});

    const long long sizes[] = {16, 64 * 1024, 16 * 1024 * 1024};
    for (const bool fromBinary : {true, false}) {
        const bench::RawProgram program{fromBinary ? &binary : nullptr, fromBinary ? nullptr : &source};
        for (const long long n : sizes) {
            Handle a = module.makeFloatWave("a", n);
            Handle b = module.makeFloatWave("b", n);
            float* aData = static_cast<float*>(module.host.waveData(a));
            float* bData = static_cast<float*>(module.host.waveData(b));

            const std::string line = module.quorCL() + " /KERN=\"add\" " +
                                     (fromBinary ? "/SRCB=addBinary" : "/SRCT=addSource") +
                                     " /GSZE={" + std::to_string(n) + ",1,1} a, b";
            quorhost::ParamRecord record =
                module.addRecord(fromBinary ? module.host.wave("addBinary") : nullptr, sourceText,
                                 kernelName, a, b, n);

            auto rawRun = [&] { bench::runRawAdd(raw.context, raw.device, raw.queue, program, aData, bData, static_cast<size_t>(n)); };
            auto lineRun = [&] { module.run(line); };
            auto recordRun = [&] { module.runRecord(record); };
            rawRun();
            lineRun();
            recordRun();
            const int batch = bench::callsPerSample(bench::secondsPerCall(3, rawRun));
            const bench::Samples s = bench::runInterleaved(
                {[&] { return bench::secondsPerCall(batch, rawRun); },
                 [&] { return bench::secondsPerCall(batch, lineRun); },
                 [&] { return bench::secondsPerCall(batch, recordRun); }},
                repetitions);
            table.add({fromBinary ? "/SRCB" : "/SRCT", std::to_string(n),
                       bench::formatSeconds(s.median(0)), bench::formatSeconds(s.median(1)),
                       bench::formatNumber(s.ratio(1, 0), 3), bench::formatSeconds(s.median(2)),
                       bench::formatNumber(s.ratio(2, 0), 3)});
            module.host.clearCallbackLog();
        }
    }
    table.print();
    DisposeHandle(sourceText);
    DisposeHandle(kernelName);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_overhead: %s\n", e.what());
    return 1;
}
