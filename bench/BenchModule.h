// The built module loaded into the stand-in host, with the few host actions
// the benchmarks share: float waves, a kernel compiled into a binary wave,
// and command lines that must succeed. Every line it makes names the
// benchmark's platform and device (BenchPlatform.h).
#pragma once

#include <quorhost/Host.h>
#include <quorhost/HostServices.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchPlatform.h"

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

// A text handle of the host's memory manager holding `text` (no zero byte);
// the caller disposes of it.
inline Handle makeTextHandle(const std::string& text) {
    Handle h = NewHandle(static_cast<QIndex>(text.size()));
    if (h == nullptr) throw std::runtime_error("NewHandle failed");
    std::memcpy(*h, text.data(), text.size());
    return h;
}

class BenchModule {
public:
    // The built module, or a copy of it at another path (a second instance,
    // with process-wide objects of its own).
    explicit BenchModule(const std::string& path = QUORCL_MODULE_PATH) : target(benchTarget()) {
        const quorhost::LoadReport& report = host.load(path);
        if (!report.ok()) throw std::runtime_error("cannot load the module " + path);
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
        run("QuorCLCompile " + target.moduleFlags() + " /DEST=" + binaryName + " " + sourceName);
    }

    // The bytes of a wave, such as a binary that QuorCLCompile made.
    std::vector<unsigned char> waveBytes(const std::string& name) const {
        Handle wave = host.wave(name);
        const auto* bytes = static_cast<const unsigned char*>(host.waveData(wave));
        return std::vector<unsigned char>(bytes, bytes + host.waveInfo(wave).points);
    }

    // One run per host thread, each over float waves of its own (a<t> += b<t>,
    // n points), from the add kernel's binary in the wave `binaryName`.
    struct ThreadRuns {
        std::vector<std::string> lines;
        std::vector<float*> a, b;
    };
    ThreadRuns makeAddRunsPerThread(int threads, long long n, const std::string& binaryName) {
        ThreadRuns runs;
        for (int t = 0; t < threads; ++t) {
            const std::string a = "a" + std::to_string(t), b = "b" + std::to_string(t);
            runs.a.push_back(static_cast<float*>(host.waveData(makeFloatWave(a, n))));
            runs.b.push_back(static_cast<float*>(host.waveData(makeFloatWave(b, n))));
            runs.lines.push_back(addLine("/SRCB=" + binaryName, n, a, b));
        }
        return runs;
    }

    // "QuorCL ... /KERN="add" <program> /GSZE={n,1,1} a, b", where program is
    // "/SRCB=<binary wave>" or "/SRCT=<string variable>".
    std::string addLine(const std::string& program, long long n, const std::string& a,
                        const std::string& b) const {
        return quorCL() + " /KERN=\"" + std::string(kAddKernelName) + "\" " + program + " /GSZE={" +
               std::to_string(n) + ",1,1} " + a + ", " + b;
    }

    // A QuorCL record filled as the host fills it for "QuorCL /PLTM /DEV /KERN
    // /SRCB or /SRCT /GSZE={n,1,1} a, b": the program from the binary wave or
    // the text handle, the kernel name from its text handle.
    quorhost::ParamRecord addRecord(Handle binary, Handle sourceText, Handle kernelName,
                                    Handle a, Handle b, long long n) {
        quorhost::ParamRecord record = host.newRecord("QuorCL");
        record.setInt("PLTMFlagEncountered", 1);
        record.setDouble("platform", target.platformIndex);
        record.setInt("PLTMFlagParamsSet", 1);
        record.setInt("DEVFlagEncountered", 1);
        record.setDouble("device", target.deviceIndex);
        record.setInt("DEVFlagParamsSet", 1);
        if (binary != nullptr) {
            record.setInt("SRCBFlagEncountered", 1);
            record.setHandle("sourceBinary", binary);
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
        return record;
    }

    // Runs a filled record; a nonzero code is an error of the benchmark itself.
    void runRecord(quorhost::ParamRecord& record) {
        if (const int code = host.runOperation("QuorCL", record.data()))
            throw std::runtime_error("QuorCL record run failed with " + std::to_string(code) +
                                     "\n" + host.takeHistory());
    }

    // "QuorCL" with the flags of the benchmark's platform and device.
    std::string quorCL() const { return "QuorCL " + target.moduleFlags(); }

    const BenchTarget& target;
    quorhost::Host host;
};

}  // namespace bench
