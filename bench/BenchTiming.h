// Timing shared by the benchmarks: alternatives run interleaved in one
// process, medians of the samples, medians of paired ratios, a plain table.
// Benchmarks print these figures; nothing here judges them.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One sample: the time of `batch` calls of f, per call.
template <typename F>
double secondsPerCall(int batch, F&& f) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < batch; ++i) f();
    return secondsSince(start) / batch;
}

// One sample on `threads` host threads at once: each makes `batch` calls of
// f(thread); the time from the moment all are started until the last is done,
// per call of them all. The threads are started before the clock starts.
template <typename F>
double secondsPerCallOnThreads(int threads, int batch, F&& f) {
    std::mutex mutex;
    std::condition_variable changed;
    int ready = 0;
    bool go = false;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++ready;
                changed.notify_all();
                changed.wait(lock, [&] { return go; });
            }
            for (int i = 0; i < batch; ++i) f(t);
        });
    Clock::time_point start;
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return ready == threads; });
        start = Clock::now();
        go = true;
    }
    changed.notify_all();
    for (std::thread& t : pool) t.join();
    return secondsSince(start) / (static_cast<double>(batch) * threads);
}

// Calls per sample so that a sample lasts about `target` seconds (at most 200).
inline int callsPerSample(double secondsPerCall, double target = 0.02) {
    if (secondsPerCall >= target) return 1;
    return std::min(200, static_cast<int>(target / secondsPerCall) + 1);
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// An alternative returns the seconds of one sample; most time themselves
// with secondsPerCall, one that runs elsewhere reports what it measured.
using Alternative = std::function<double()>;

struct Samples {
    std::vector<std::vector<double>> seconds;  // per alternative, per repetition

    double median(std::size_t alternative) const { return bench::median(seconds.at(alternative)); }
    // Median over the repetitions of a's time over b's in the same repetition:
    // the two ran next to each other, so load that comes and goes cancels.
    double ratio(std::size_t a, std::size_t b) const {
        std::vector<double> ratios;
        for (std::size_t r = 0; r < seconds.at(a).size(); ++r)
            ratios.push_back(seconds[a][r] / seconds.at(b).at(r));
        return bench::median(ratios);
    }
};

// Every alternative once per repetition, the one going first rotating from
// one repetition to the next so that drift and cache warmth fall on all of
// them alike. `warmups` rounds run first and are not kept.
inline Samples runInterleaved(const std::vector<Alternative>& alternatives, int repetitions,
                              int warmups = 1) {
    Samples samples;
    samples.seconds.resize(alternatives.size());
    const std::size_t n = alternatives.size();
    for (int round = -warmups; round < repetitions; ++round) {
        const std::size_t first = static_cast<std::size_t>(round + warmups) % n;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = (first + k) % n;
            const double s = alternatives[i]();
            if (round >= 0) samples.seconds[i].push_back(s);
        }
    }
    return samples;
}

// "850 ns", "12.3 us", "4.56 ms", "1.23 s"
inline std::string formatSeconds(double s) {
    char text[32];
    if (s < 1e-6)
        std::snprintf(text, sizeof text, "%.0f ns", s * 1e9);
    else if (s < 1e-3)
        std::snprintf(text, sizeof text, "%.1f us", s * 1e6);
    else if (s < 1)
        std::snprintf(text, sizeof text, "%.2f ms", s * 1e3);
    else
        std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

inline std::string formatNumber(double value, int decimals = 2) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Columns as wide as their widest cell, printed when the table is complete.
class Table {
public:
    explicit Table(std::vector<std::string> header) { rows.push_back(std::move(header)); }
    void add(std::vector<std::string> row) { rows.push_back(std::move(row)); }
    void print() const {
        std::vector<std::size_t> widths;
        for (const auto& row : rows)
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (widths.size() <= c) widths.push_back(0);
                widths[c] = std::max(widths[c], row[c].size());
            }
        for (std::size_t r = 0; r < rows.size(); ++r) {
            std::string line;
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                if (c) line += "  ";
                line += rows[r][c] + std::string(widths[c] - rows[r][c].size(), ' ');
            }
            while (!line.empty() && line.back() == ' ') line.pop_back();
            std::printf("%s\n", line.c_str());
            if (r == 0) {
                std::size_t total = 0;
                for (std::size_t w : widths) total += w + 2;
                std::printf("%s\n", std::string(total - 2, '-').c_str());
            }
        }
        std::fflush(stdout);
    }

private:
    std::vector<std::vector<std::string>> rows;
};

// "--reps N" on the command line, else the program's default.
inline int repetitionsFromArgs(int argc, char** argv, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

}  // namespace bench
