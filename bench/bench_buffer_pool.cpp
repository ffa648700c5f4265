// Device buffers kept between runs: QuorCL /SRCB per call with the module's
// buffer pool, against hand-written OpenCL doing the same per-call steps
// (kernel, copies, one finish) with its program and its buffers made once and
// kept; against the module with the pool off (a new
// buffer per run, QUORCL_BUFFER_POOL_BYTES=0); against the same hand-written
// steps with new buffers per call; and against memcpy of the bytes a run
// copies, into memory already touched. Then the resident memory a full pool
// holds. The pool is switched by the variable and the cleanup message, which
// makes the module read its bound again; one run after each switch is not
// timed. "--floats N" (again for more) runs only those sizes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchModule.h"
#include "BenchTiming.h"
#include "RawAddRun.h"
#include "RawKeptBuffersRun.h"
#include "RawOpenCL.h"

namespace {

constexpr const char* kPoolBound = "QUORCL_BUFFER_POOL_BYTES";

constexpr const char* kPoolKernels =
    "__kernel void add(__global float* a, __global float* b) {\n"
    "    size_t i = get_global_id(0);\n"
    "    a[i] += b[i];\n"
    "}\n"
    "__kernel void next(__global const float* a, __global float* b) {\n"
    "    size_t i = get_global_id(0);\n"
    "    b[i] = a[i] + 1.0f;\n"
    "}\n";

struct Shape {
    const char* what;
    const char* kernel;
    int words[2];  // of waves a and b
    int copies;    // copies of a wave's bytes a run makes
};

const Shape kShapes[] = {
    {"words 0", "add", {0x00, 0x00}, 4},
    {"0x04 with 0x02", "next", {0x04, 0x02}, 2},
    {"0x44 with 0x42", "next", {0x44, 0x42}, 4},
};

// Keeps the compiler from dropping a copy into memory that is never read.
void keep(void* p) { asm volatile("" : : "g"(p) : "memory"); }

long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

class PoolSwitch {
public:
    explicit PoolSwitch(bench::BenchModule& module) : module(module) {
        if (const char* bound = std::getenv(kPoolBound)) original = bound;
    }
    // The pool as the environment had it, or off; empties it either way.
    void set(bool on) {
        if (!on)
            setenv(kPoolBound, "0", 1);
        else if (original.empty())
            unsetenv(kPoolBound);
        else
            setenv(kPoolBound, original.c_str(), 1);
        module.host.sendMessage(12);
    }

private:
    bench::BenchModule& module;
    std::string original;
};

}  // namespace

int main(int argc, char** argv) try {
    const int repetitions = bench::repetitionsFromArgs(argc, argv, 7);
    bench::BenchModule module;
    bench::RawOpenCL raw;
    PoolSwitch pool(module);
    module.compileKernel(kPoolKernels, "poolSource", "poolBinary");
    const std::vector<unsigned char> binary = module.waveBytes("poolBinary");
    // The hand-written side keeps its program, as the module keeps it.
    const cl_program program = bench::buildRawAddProgram(raw.context, raw.device, {&binary, nullptr});

    std::printf("Device buffers kept between runs on %s, %s; median of %d interleaved samples per\n"
                "call, QuorCL /SRCB with its buffer pool against: hand-written OpenCL doing the same\n"
                "per-call steps with its program and buffers kept, QuorCL with the pool off, the same\n"
                "hand-written steps with new buffers per call, memcpy of the bytes the run copies (touched memory)\n\n",
                module.target.platformName.c_str(), module.target.deviceName.c_str(), repetitions);
    bench::Table table({"floats", "words", "QuorCL, pool", "hand-written, kept", "/ hand-written kept",
                        "QuorCL, pool off", "/ pool off", "hand-written, new", "new / kept", "memcpy",
                        "/ memcpy", "hand-written kept / memcpy"});

    std::vector<long long> sizes;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--floats") == 0) sizes.push_back(std::atoll(argv[i + 1]));
    if (sizes.empty()) sizes = {64LL * 1024, 16LL * 1024 * 1024, 64LL * 1024 * 1024};
    for (const long long floats : sizes) {
        const size_t bytes = static_cast<size_t>(floats) * sizeof(float);
        float* a = static_cast<float*>(module.host.waveData(module.makeFloatWave("a", floats)));
        float* b = static_cast<float*>(module.host.waveData(module.makeFloatWave("b", floats)));
        char* touched = static_cast<char*>(std::malloc(bytes));
        char* source = static_cast<char*>(std::malloc(bytes));
        if (touched == nullptr || source == nullptr) throw std::runtime_error("out of memory");
        std::memset(touched, 1, bytes);
        std::memset(source, 2, bytes);

        for (const Shape& shape : kShapes) {
            Handle flags = module.host.makeWave("flags", 0x20, {2});
            module.host.setNumericValue(flags, 0, shape.words[0]);
            module.host.setNumericValue(flags, 1, shape.words[1]);
            const std::string line = module.quorCL() + " /KERN=\"" + shape.kernel + "\" /SRCB=poolBinary /GSZE={" +
                                     std::to_string(floats) + ",1,1} /MFLG=flags a, b";
            const std::vector<bench::RawArgument> arguments{{a, shape.words[0]}, {b, shape.words[1]}};
            bench::RawRunBuffers kept = bench::makeRawRunBuffers(raw.context, arguments, bytes);
            auto rawKept = [&] {
                bench::runRawWithBuffers(raw.context, raw.queue, program, shape.kernel,
                                         static_cast<size_t>(floats), arguments, bytes, &kept);
            };
            auto rawNew = [&] {
                bench::runRawWithBuffers(raw.context, raw.queue, program, shape.kernel,
                                         static_cast<size_t>(floats), arguments, bytes, nullptr);
            };
            rawKept();
            const int batch = bench::callsPerSample(bench::secondsPerCall(1, rawKept), 0.05);
            auto moduleWith = [&, batch](bool on) {
                return [&, batch, on] {
                    pool.set(on);
                    module.run(line);
                    return bench::secondsPerCall(batch, [&] { module.run(line); });
                };
            };
            const std::vector<bench::Alternative> alternatives{
                moduleWith(true),
                [&, batch] { return bench::secondsPerCall(batch, rawKept); },
                moduleWith(false),
                [&, batch] { return bench::secondsPerCall(batch, rawNew); },
                [&, batch] {
                    return bench::secondsPerCall(batch, [&] {
                        std::memcpy(touched, source, bytes);
                        keep(touched);
                    });
                },
            };
            const bench::Samples s = bench::runInterleaved(alternatives, repetitions);
            const double copies = shape.copies;
            table.add({std::to_string(floats), shape.what, bench::formatSeconds(s.median(0)),
                       bench::formatSeconds(s.median(1)), bench::formatNumber(s.ratio(0, 1), 3),
                       bench::formatSeconds(s.median(2)), bench::formatNumber(s.ratio(0, 2), 3),
                       bench::formatSeconds(s.median(3)), bench::formatNumber(s.ratio(3, 1), 2),
                       bench::formatSeconds(s.median(4)), bench::formatNumber(s.ratio(0, 4) / copies, 2),
                       bench::formatNumber(s.ratio(1, 4) / copies, 2)});
            bench::releaseRawRunBuffers(kept);
            pool.set(true);
        }
        std::free(touched);
        std::free(source);
    }
    table.print();

    // A full pool: the default bound (1 GiB, or a quarter of the device's
    // global memory where that is less) filled by runs over waves of 64 M
    // floats with staged copies, 4 buffers of 256 MiB.
    const long long floats = 64LL * 1024 * 1024;
    module.makeFloatWave("a", floats);
    module.makeFloatWave("b", floats);
    Handle flags = module.host.makeWave("flags", 0x20, {2});
    module.host.setNumericValue(flags, 0, 0x44);
    module.host.setNumericValue(flags, 1, 0x42);
    pool.set(true);
    const long long before = residentBytes();
    module.run(module.quorCL() + " /KERN=\"next\" /SRCB=poolBinary /GSZE={" + std::to_string(floats) +
               ",1,1} /MFLG=flags a, b");
    const long long full = residentBytes();
    module.host.sendMessage(12);
    const long long after = residentBytes();
    std::printf("\nResident memory of a full pool (4 buffers of %lld MiB kept, words 0x44 and 0x42):\n"
                "%.0f MiB more than before the run, %.0f MiB of it released by the cleanup message\n",
                floats * 4 >> 20, (full - before) / 1048576.0, (full - after) / 1048576.0);
    clReleaseProgram(program);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_buffer_pool: %s\n", e.what());
    return 1;
}
