// The built module loaded into the stand-in host, with the few host actions
// the benchmarks share: float waves, a kernel compiled into a binary wave,
// and command lines that must succeed.
#pragma once

#include <quorhost/Host.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace bench {

constexpr int kFloatWaveType = 2;

// A kernel that adds two float waves in place, and one that only takes its
// argument, for runs whose cost is the transfers alone.
constexpr const char* kAddKernelName = "add";
constexpr const char* kAddKernelSource =
    "__kernel void add(__global float* a, __global const float* b) {\n"
    "    size_t i = get_global_id(0);\n"
    "    a[i] += b[i];\n"
    "}\n";
constexpr const char* kTouchKernelName = "touch";
constexpr const char* kTouchKernelSource = "__kernel void touch(__global const float* a) {}\n";

class BenchModule {
public:
    BenchModule() {
        const quorhost::LoadReport& report = host.load(QUORCL_MODULE_PATH);
        if (!report.ok())
            throw std::runtime_error(std::string("cannot load the module ") + QUORCL_MODULE_PATH);
    }

    // Runs one line; a nonzero code is an error of the benchmark itself.
    void run(const std::string& line) {
        if (const int code = host.run(line))
            throw std::runtime_error("\"" + line + "\" failed with " + std::to_string(code) +
                                     ": " + host.lastError() + "\n" + host.takeHistory());
    }

    // A float wave of n points holding 0, 1, 2, ... (exact in float up to 2^24).
    Handle makeFloatWave(const std::string& name, long long n) {
        Handle wave = host.makeWave(name, kFloatWaveType, {static_cast<QIndex>(n)});
        float* data = static_cast<float*>(host.waveData(wave));
        for (long long i = 0; i < n; ++i) data[i] = static_cast<float>(i % (1 << 24));
        return wave;
    }

    // The kernel source in the string variable `sourceName` and, compiled by
    // QuorCLCompile, its binary in the wave `binaryName`.
    void compileKernel(const std::string& source, const std::string& sourceName,
                       const std::string& binaryName) {
        host.setString(sourceName, source);
        run("QuorCLCompile /DEST=" + binaryName + " " + sourceName);
    }

    quorhost::Host host;
};

}  // namespace bench
