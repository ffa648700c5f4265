// What the module costs over the OpenCL work a kernel run requires: QuorCL
// through the stand-in host against hand-written OpenCL doing the same steps
// (program from the same binary or source, build, kernel, two buffers, two
// writes, arguments, kernel, two reads, one finish) on a context and queue
// made once. QuorCL is timed twice: from a command line the host parses, and
// from a runtime-parameter record filled once (the module's cost alone).
#include <quorhost/HostServices.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchModule.h"
#include "BenchTiming.h"
#include "RawAddRun.h"
#include "RawOpenCL.h"

namespace {

// A text handle of the host's memory manager holding `text` (no zero byte).
Handle makeTextHandle(const std::string& text) {
    Handle h = NewHandle(static_cast<QIndex>(text.size()));
    if (h == nullptr) throw std::runtime_error("NewHandle failed");
    std::memcpy(*h, text.data(), text.size());
    return h;
}

}  // namespace

int main(int argc, char** argv) try {
    const int repetitions = bench::repetitionsFromArgs(argc, argv, 11);
    bench::BenchModule module;
    bench::RawOpenCL raw;
    module.compileKernel(bench::kAddKernelSource, "addSource", "addBinary");
    const std::vector<unsigned char> binary = module.waveBytes("addBinary");
    const std::string source = bench::kAddKernelSource;

    Handle kernelName = makeTextHandle(bench::kAddKernelName);
    Handle sourceText = makeTextHandle(source);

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
            quorhost::ParamRecord record = module.host.newRecord("QuorCL");
            record.setInt("PLTMFlagEncountered", 1);
            record.setDouble("platform", module.target.platformIndex);
            record.setInt("PLTMFlagParamsSet", 1);
            record.setInt("DEVFlagEncountered", 1);
            record.setDouble("device", module.target.deviceIndex);
            record.setInt("DEVFlagParamsSet", 1);
            if (fromBinary) {
                record.setInt("SRCBFlagEncountered", 1);
                record.setHandle("sourceBinary", module.host.wave("addBinary"));
                record.setInt("SRCBFlagParamsSet", 1);
            } else {
                record.setInt("SRCTFlagEncountered", 1);
                record.setHandle("sourceText", sourceText);
                record.setInt("SRCTFlagParamsSet", 1);
            }
            record.setInt("KERNFlagEncountered", 1);
            record.setHandle("kernelName", kernelName);
            record.setInt("KERNFlagParamsSet", 1);
            record.setInt("GSZEFlagEncountered", 1);
            record.setDouble("globalSize0", static_cast<double>(n));
            record.setDouble("globalSize1", 1);
            record.setDouble("globalSize2", 1);
            for (int i = 0; i < 3; ++i) record.setInt("GSZEFlagParamsSet", 1, i);
            record.setInt("dataWavesEncountered", 1);
            record.setHandle("dataWaves", a, 0);
            record.setHandle("dataWaves", b, 1);
            record.setInt("dataWavesParamsSet", 1, 0);
            record.setInt("dataWavesParamsSet", 1, 1);

            auto rawRun = [&] { bench::runRawAdd(raw.context, raw.device, raw.queue, program, aData, bData, static_cast<size_t>(n)); };
            auto lineRun = [&] { module.run(line); };
            auto recordRun = [&] {
                if (const int code = module.host.runOperation("QuorCL", record.data()))
                    throw std::runtime_error("QuorCL record run failed with " + std::to_string(code));
            };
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
