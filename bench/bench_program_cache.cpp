// The program cache: QuorCL per call (16, 64 K and 16 M floats; /SRCB and
// /SRCT) against (a) hand-written OpenCL that builds its program once and
// keeps it, making per call a kernel, two buffers, two writes, the run, two
// reads and one finish; (b) the module with its cache off (a build per call:
// a second copy of the module loaded with QUORCL_PROGRAM_CACHE=0); (c)
// pyopencl with a cached kernel, both with its default copy (buffers made with
// COPY_HOST_PTR) and with QuorCL's steps (buffers made, then written). QuorCL
// runs from a record filled once (the module alone) and from a command line
// the stand-in host parses. Then the resident memory a full cache holds.
// (bench_module_time gives the module's own time per call.)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchModule.h"
#include "BenchTiming.h"
#include "Companion.h"
#include "RawAddRun.h"
#include "RawOpenCL.h"

namespace {

// Resident memory of this process, from /proc/self/statm.
double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// A copy of the built module at another path, loaded as a second instance.
std::string copyOfTheModule() {
    const std::filesystem::path copy =
        std::filesystem::temp_directory_path() /
        ("quorcl-bench-cache-off-" + std::to_string(getpid()) + ".zeb");
    std::filesystem::copy_file(QUORCL_MODULE_PATH, copy,
                               std::filesystem::copy_options::overwrite_existing);
    return copy.string();
}

}  // namespace

int main(int argc, char** argv) try {
    const int repetitions = bench::repetitionsFromArgs(argc, argv, 7);
    const std::string copy = copyOfTheModule();
    bench::BenchModule module;  // the cache as the environment sets it (16 without)
    setenv("QUORCL_PROGRAM_CACHE", "0", 1);
    bench::BenchModule cacheOff(copy);
    unsetenv("QUORCL_PROGRAM_CACHE");
    std::filesystem::remove(copy);
    bench::RawOpenCL raw;

    bench::Companion python(bench::PyopenclAddCommand());
    const bool withPython = python.readLine() == "ready";

    const std::string source = bench::kAddKernelSource;
    module.compileKernel(source, "addSource", "addBinary");
    cacheOff.compileKernel(source, "addSource", "addBinary");
    const std::vector<unsigned char> binary = module.waveBytes("addBinary");
    Handle kernelName = bench::makeTextHandle(bench::kAddKernelName);
    Handle sourceText = bench::makeTextHandle(source);

    std::printf("QuorCL with its program cache against (a) hand-written OpenCL that keeps its\n"
                "program, (b) QuorCL with the cache off, (c) pyopencl with a cached kernel\n"
                "(default: COPY_HOST_PTR buffers; steps: buffers made, then written); add two\n"
                "float waves in place; median of %d interleaved samples; ratio = QuorCL / other%s\n\n",
                repetitions, withPython ? "" : "; pyopencl unavailable");
    bench::Table table({"program", "floats", "hand-written kept", "QuorCL record", "ratio",
                        "QuorCL line", "ratio", "cache off (line)", "QuorCL / off",
                        "pyopencl default", "ratio", "pyopencl steps", "ratio"});

    const long long sizes[] = {16, 64 * 1024, 16 * 1024 * 1024};
    for (const bool fromBinary : {true, false}) {
        const bench::RawProgram program{fromBinary ? &binary : nullptr, fromBinary ? nullptr : &source};
        cl_program kept = bench::buildRawAddProgram(raw.context, raw.device, program);
        for (const long long n : sizes) {
            Handle a = module.makeFloatWave("a", n);
            Handle b = module.makeFloatWave("b", n);
            cacheOff.makeFloatWave("a", n);
            cacheOff.makeFloatWave("b", n);
            float* aData = static_cast<float*>(module.host.waveData(a));
            float* bData = static_cast<float*>(module.host.waveData(b));
            const std::string line = " /KERN=\"add\" " +
                                     std::string(fromBinary ? "/SRCB=addBinary" : "/SRCT=addSource") +
                                     " /GSZE={" + std::to_string(n) + ",1,1} a, b";
            quorhost::ParamRecord record = module.addRecord(
                fromBinary ? module.host.wave("addBinary") : nullptr, sourceText, kernelName, a, b, n);

            auto rawRun = [&] { bench::runRawAddWithProgram(raw.context, raw.queue, kept, aData, bData, static_cast<size_t>(n)); };
            auto recordRun = [&] { module.runRecord(record); };
            auto lineRun = [&] { module.run(module.quorCL() + line); };
            auto offRun = [&] { cacheOff.run(cacheOff.quorCL() + line); };
            rawRun();
            recordRun();
            lineRun();
            offRun();
            // Each alternative's own batch, so that a sample of the slow ones stays short.
            const int rawBatch = bench::callsPerSample(bench::secondsPerCall(3, rawRun));
            const int offBatch = bench::callsPerSample(bench::secondsPerCall(1, offRun));
            auto pythonRun = [&](const char* mode) {
                if (!withPython) return 1.0;
                const std::string answer =
                    python.request(std::to_string(n) + " " + mode + " " + std::to_string(rawBatch));
                if (answer.empty()) throw std::runtime_error("pyopencl companion stopped");
                return std::stod(answer);
            };
            const bench::Samples s = bench::runInterleaved(
                {[&] { return bench::secondsPerCall(rawBatch, rawRun); },
                 [&] { return bench::secondsPerCall(rawBatch, recordRun); },
                 [&] { return bench::secondsPerCall(rawBatch, lineRun); },
                 [&] { return bench::secondsPerCall(offBatch, offRun); },
                 [&] { return pythonRun("copy"); },
                 [&] { return pythonRun("steps"); }},
                repetitions);
            const auto pyText = [&](std::size_t i) {
                return withPython ? bench::formatSeconds(s.median(i)) : std::string("-");
            };
            const auto pyRatio = [&](std::size_t i) {
                return withPython ? bench::formatNumber(s.ratio(1, i), 3) : std::string("-");
            };
            table.add({fromBinary ? "/SRCB" : "/SRCT", std::to_string(n),
                       bench::formatSeconds(s.median(0)), bench::formatSeconds(s.median(1)),
                       bench::formatNumber(s.ratio(1, 0), 3), bench::formatSeconds(s.median(2)),
                       bench::formatNumber(s.ratio(2, 0), 3), bench::formatSeconds(s.median(3)),
                       bench::formatNumber(s.ratio(2, 3), 4), pyText(4), pyRatio(4), pyText(5),
                       pyRatio(5)});
            module.host.clearCallbackLog();
            cacheOff.host.clearCallbackLog();
        }
        clReleaseProgram(kept);
    }
    table.print();
    std::printf("\n");

    // A full cache: as many distinct programs as the bound, run once each.
    module.host.sendMessage(12);
    module.makeFloatWave("a", 16);
    module.makeFloatWave("b", 16);
    cacheOff.makeFloatWave("a", 16);
    cacheOff.makeFloatWave("b", 16);
    const double before = residentMiB();
    const int programs = 16;
    for (int p = 0; p < programs; ++p) {
        module.host.setString("distinct", source + "// program " + std::to_string(p) + "\n");
        module.run(module.quorCL() + " /KERN=\"add\" /SRCT=distinct /GSZE={16,1,1} a, b");
    }
    const double full = residentMiB();
    module.host.sendMessage(12);
    const double emptied = residentMiB();
    std::printf("Resident memory: %.1f MiB more with %d kept programs (%.2f MiB a program); "
                "%.1f MiB more than before once the cleanup message emptied the cache\n",
                full - before, programs, (full - before) / programs, emptied - before);

    DisposeHandle(sourceText);
    DisposeHandle(kernelName);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_program_cache: %s\n", e.what());
    return 1;
}
