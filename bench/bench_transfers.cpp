// Transfers against the limit: QuorCL copying a 256 MiB wave in or back
// (plain and staged through a mapped buffer) against memcpy of the same bytes,
// into memory already touched and into new memory (what a new buffer per run
// meets). The kernel does nothing over one work-item, so a run costs its
// fixed part (program, build, buffers) plus its transfers; the 0x08 run
// (buffer over the wave, no copy) shows that fixed part alone.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchModule.h"
#include "BenchTiming.h"

namespace {

constexpr long long kFloats = 64LL * 1024 * 1024;  // 256 MiB
constexpr std::size_t kBytes = kFloats * sizeof(float);

struct Transfer {
    const char* what;
    int word;
    int copies;  // copies of the wave's bytes the run makes
};

// Keeps the compiler from dropping a copy into memory that is freed unread.
void keep(void* p) { asm volatile("" : : "g"(p) : "memory"); }

}  // namespace

int main(int argc, char** argv) try {
    const int repetitions = bench::repetitionsFromArgs(argc, argv, 5);
    bench::BenchModule module;
    module.compileKernel(bench::kTouchKernelSource, "touchSource", "touchBinary");
    Handle wave = module.makeFloatWave("big", kFloats);
    const char* waveData = static_cast<const char*>(module.host.waveData(wave));

    char* touched = static_cast<char*>(std::malloc(kBytes));
    if (touched == nullptr) throw std::runtime_error("out of memory");
    std::memset(touched, 1, kBytes);

    const Transfer transfers[] = {
        {"copy in (0x04)", 0x04, 1},          {"copy back (0x02)", 0x02, 1},
        {"in and back (0)", 0x00, 2},         {"staged in (0x44)", 0x44, 2},
        {"staged back (0x42)", 0x42, 2},      {"no copy (0x08)", 0x08, 0},
    };
    std::vector<std::string> lines;
    for (const Transfer& t : transfers) {
        const std::string flags = "flags" + std::to_string(t.word);
        Handle w = module.host.makeWave(flags, 4, {1});
        module.host.setNumericValue(w, 0, t.word);
        lines.push_back("QuorCL /KERN=\"touch\" /SRCB=touchBinary /GSZE={1,1,1} /MFLG=" + flags +
                        " big");
    }

    std::vector<bench::Alternative> alternatives;
    alternatives.push_back([&] { return bench::secondsPerCall(1, [&] {
        std::memcpy(touched, waveData, kBytes);
    }); });
    alternatives.push_back([&] { return bench::secondsPerCall(1, [&] {
        char* fresh = static_cast<char*>(std::malloc(kBytes));
        if (fresh == nullptr) throw std::runtime_error("out of memory");
        std::memcpy(fresh, waveData, kBytes);
        keep(fresh);
        std::free(fresh);
    }); });
    for (const std::string& line : lines)
        alternatives.push_back([&] { return bench::secondsPerCall(1, [&] { module.run(line); }); });
    const bench::Samples s = bench::runInterleaved(alternatives, repetitions);

    std::printf("Transfers of a %zu MiB wave, median of %d interleaved samples;\n"
                "ratio = run / memcpy of the same bytes (per copy the run makes)\n\n",
                kBytes >> 20, repetitions);
    bench::Table table({"transfer", "time", "GB/s", "/ memcpy", "/ memcpy to new memory"});
    auto rate = [](double seconds, int copies) {
        return bench::formatNumber(copies * kBytes / seconds / 1e9, 2);
    };
    table.add({"memcpy", bench::formatSeconds(s.median(0)), rate(s.median(0), 1), "1.00", ""});
    table.add({"memcpy to new memory", bench::formatSeconds(s.median(1)), rate(s.median(1), 1),
               bench::formatNumber(s.ratio(1, 0), 2), "1.00"});
    for (std::size_t i = 0; i < std::size(transfers); ++i) {
        const Transfer& t = transfers[i];
        const double run = s.median(2 + i);
        if (t.copies == 0) {
            table.add({t.what, bench::formatSeconds(run), "", "", ""});
            continue;
        }
        table.add({t.what, bench::formatSeconds(run), rate(run, t.copies),
                   bench::formatNumber(s.ratio(2 + i, 0) / t.copies, 2),
                   bench::formatNumber(s.ratio(2 + i, 1) / t.copies, 2)});
    }
    table.print();
    std::free(touched);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_transfers: %s\n", e.what());
    return 1;
}
