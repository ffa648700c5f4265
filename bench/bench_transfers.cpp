// Transfers against the limit: QuorCL copying a 256 MiB wave (or the device's
// largest buffer, where smaller) in or back
// (plain and staged through a mapped buffer), against hand-written OpenCL
// making the same copies (RawTransferRun.h) and against memcpy of the same
// bytes, into memory already touched (the copy's own cost) and into new
// memory (what a new buffer per run meets: its page faults on top).
// A run that copies in only has a kernel of one work-item that does nothing;
// a run that copies back has a kernel that writes every float first, so the
// copy reads memory the device wrote, as a real run's does. That kernel's
// own cost is the row "kernel writes the wave (0x08)" (over the wave, no copy);
// the "no copy (0x08)" row is a run's fixed part (program, build, buffer).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchModule.h"
#include "BenchTiming.h"
#include "RawOpenCL.h"
#include "RawTransferRun.h"

namespace {

// 256 MiB, or the largest buffer the device allows where that is less.
long long TransferFloats(cl_device_id device) {
    cl_ulong most = 0;
    clGetDeviceInfo(device, CL_DEVICE_MAX_MEM_ALLOC_SIZE, sizeof most, &most, nullptr);
    const cl_ulong wanted = 64ULL * 1024 * 1024 * sizeof(float);
    return static_cast<long long>((most != 0 && most < wanted ? most : wanted) / sizeof(float));
}

constexpr const char* kTransferKernels =
    "__kernel void touch(__global const float* a) {}\n"
    "__kernel void fill(__global float* a) {\n"
    "    size_t i = get_global_id(0);\n"
    "    a[i] = (float)(i & 0xffffff);\n"
    "}\n";

struct Transfer {
    const char* what;
    int word;
    int copies;  // copies of the wave's bytes the run makes
    bool fills;  // the kernel writes every float
};

// Keeps the compiler from dropping a copy into memory that is freed unread.
void keep(void* p) { asm volatile("" : : "g"(p) : "memory"); }

}  // namespace

int main(int argc, char** argv) try {
    const int repetitions = bench::repetitionsFromArgs(argc, argv, 7);
    bench::BenchModule module;
    bench::RawOpenCL raw;
    const long long kFloats = TransferFloats(raw.device);
    const std::size_t kBytes = static_cast<std::size_t>(kFloats) * sizeof(float);
    module.compileKernel(kTransferKernels, "transferSource", "transferBinary");
    const std::vector<unsigned char> binary = module.waveBytes("transferBinary");
    Handle wave = module.makeFloatWave("big", kFloats);
    char* waveData = static_cast<char*>(module.host.waveData(wave));

    char* touched = static_cast<char*>(std::malloc(kBytes));
    if (touched == nullptr) throw std::runtime_error("out of memory");
    std::memset(touched, 1, kBytes);

    const Transfer transfers[] = {
        {"copy in (0x04)", 0x04, 1, false},       {"copy back (0x02)", 0x02, 1, true},
        {"in and back (0)", 0x00, 2, true},       {"staged in (0x44)", 0x44, 2, false},
        {"staged back (0x42)", 0x42, 2, true},    {"no copy (0x08)", 0x08, 0, false},
        {"kernel writes the wave (0x08)", 0x08, 0, true},
    };
    std::vector<std::string> lines;
    std::vector<bench::RawTransfer> rawRuns;
    for (const Transfer& t : transfers) {
        const std::string flags = "flags" + std::to_string(t.word);
        Handle w = module.host.makeWave(flags, 4, {1});
        module.host.setNumericValue(w, 0, t.word);
        const long long items = t.fills ? kFloats : 1;
        lines.push_back(module.quorCL() + " /KERN=\"" + (t.fills ? "fill" : "touch") +
                        "\" /SRCB=transferBinary /GSZE={" + std::to_string(items) + ",1,1} /MFLG=" +
                        flags + " big");
        rawRuns.push_back({&binary, t.fills ? "fill" : "touch", static_cast<size_t>(items), t.word});
    }

    std::vector<bench::Alternative> alternatives;
    alternatives.push_back([&] { return bench::secondsPerCall(1, [&] {
        std::memcpy(touched, waveData, kBytes);
        keep(touched);
    }); });
    alternatives.push_back([&] { return bench::secondsPerCall(1, [&] {
        char* fresh = static_cast<char*>(std::malloc(kBytes));
        if (fresh == nullptr) throw std::runtime_error("out of memory");
        std::memcpy(fresh, waveData, kBytes);
        keep(fresh);
        std::free(fresh);
    }); });
    // Runs without copies take a few milliseconds: several to a sample.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto moduleRun = [&, i] { module.run(lines[i]); };
        auto rawRun = [&, i] {
            bench::runRawTransfer(raw.context, raw.device, raw.queue, rawRuns[i], waveData, kBytes);
        };
        const int batch = bench::callsPerSample(bench::secondsPerCall(1, rawRun), 0.05);
        alternatives.push_back([=] { return bench::secondsPerCall(batch, moduleRun); });
        alternatives.push_back([=] { return bench::secondsPerCall(batch, rawRun); });
    }
    const bench::Samples s = bench::runInterleaved(alternatives, repetitions);

    std::printf("Transfers of a %zu MiB wave, median of %d interleaved samples; QuorCL against\n"
                "hand-written OpenCL making the same copies, and against memcpy of the same bytes\n"
                "(per copy the run makes) into touched memory and into new memory\n\n",
                kBytes >> 20, repetitions);
    bench::Table table({"transfer", "QuorCL", "hand-written", "QuorCL / hand-written", "GB/s",
                        "/ memcpy", "/ memcpy to new memory", "hand-written / memcpy"});
    auto rate = [kBytes](double seconds, int copies) {
        return bench::formatNumber(copies * kBytes / seconds / 1e9, 2);
    };
    table.add({"memcpy", bench::formatSeconds(s.median(0)), "", "", rate(s.median(0), 1), "1.00", "", ""});
    table.add({"memcpy to new memory", bench::formatSeconds(s.median(1)), "", "", rate(s.median(1), 1),
               bench::formatNumber(s.ratio(1, 0), 2), "1.00", ""});
    for (std::size_t i = 0; i < std::size(transfers); ++i) {
        const Transfer& t = transfers[i];
        const std::size_t module = 2 + 2 * i, hand = module + 1;
        std::vector<std::string> row{t.what, bench::formatSeconds(s.median(module)),
                                     bench::formatSeconds(s.median(hand)),
                                     bench::formatNumber(s.ratio(module, hand), 3)};
        if (t.copies == 0) {
            row.insert(row.end(), {"", "", "", ""});
        } else {
            row.insert(row.end(), {rate(s.median(module), t.copies),
                                   bench::formatNumber(s.ratio(module, 0) / t.copies, 2),
                                   bench::formatNumber(s.ratio(module, 1) / t.copies, 2),
                                   bench::formatNumber(s.ratio(hand, 0) / t.copies, 2)});
        }
        table.add(row);
    }
    table.print();
    std::free(touched);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_transfers: %s\n", e.what());
    return 1;
}
