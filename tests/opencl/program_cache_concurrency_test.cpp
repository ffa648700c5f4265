// The program cache under threads that hit, miss and let programs go at once:
// more distinct programs than the cache holds, on both devices, while the
// host sends its cleanup message. Every run gives its own program's result
// and nothing is left at unload. Threads that run a wave of the wrong type
// at once see its remark once for the kept program.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ProcessEnvironment.h"
#include "support/RunWithCleanups.h"
#include "support/TwoDeviceModuleTest.h"

namespace {

class ProgramCacheConcurrency : public TwoDeviceModuleTest {
protected:
    void TearDown() override {
        SetProcessVariable("QUORCL_PROGRAM_CACHE", std::nullopt);
        TwoDeviceModuleTest::TearDown();
    }
};

TEST_F(ProgramCacheConcurrency, threadsHitMissAndEvictAtOnce) {
    constexpr int kThreads = 6;
    constexpr int kRuns = 12;
    constexpr int kPrograms = 5;  // more than the bound below
    constexpr int kPoints = 16;
    host.unload();
    SetProcessVariable("QUORCL_PROGRAM_CACHE", "3");
    ASSERT_TRUE(host.load(QUORCL_MODULE_PATH).ok());
    for (int p = 0; p < kPrograms; ++p)
        host.setString("src" + std::to_string(p),
                       "kernel void add(global float* a) { a[get_global_id(0)] += " +
                           std::to_string(p + 1) + ".0f; }\n");
    for (int t = 0; t < kThreads; ++t) {
        host.newDataFolder("root:t" + std::to_string(t));
        makeHalfRamp("root:t" + std::to_string(t) + ":a", kPoints);
    }

    // Each thread adds up what its own runs add, on its own thread.
    std::vector<float> added(kThreads, 0);
    const auto lineOf = [&](int t, int r) {
        const int program = (t + r * (t + 1)) % kPrograms;
        added[t] += static_cast<float>(program + 1);
        return "QuorCL /DEV=" + std::to_string((t + r) % 2) + " /KERN=\"add\" /SRCT=src" +
               std::to_string(program) + " /GSZE={16,1,1} a";
    };
    const std::vector<std::vector<int>> codes = RunWithCleanupsBetween(host, kThreads, kRuns, lineOf);

    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(codes[t], std::vector<int>(kRuns, 0)) << "thread " << t;
        const auto* data = static_cast<const float*>(
            host.waveData(host.wave("root:t" + std::to_string(t) + ":a")));
        for (int i = 0; i < kPoints; ++i)
            EXPECT_EQ(data[i], 0.5f * static_cast<float>(i) + added[t]) << "thread " << t << ", " << i;
    }
    EXPECT_EQ(host.history(), "");
    EXPECT_LE(cltest::liveObjects().programs, 3);
    host.unload();
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
}

TEST_F(ProgramCacheConcurrency, threadsRunningAWrongWaveTypeAtOnceSeeItsRemarkOnce) {
    constexpr int kThreads = 6;
    constexpr int kRuns = 8;
    constexpr int kPoints = 16;
    host.setString("src", "kernel void twice(global float* a) { a[get_global_id(0)] *= 2.0f; }\n");
    const std::string line = "QuorCL /KERN=\"twice\" /SRCT=src /GSZE={16,1,1} a";
    for (int t = 0; t < kThreads; ++t) {
        host.newDataFolder("root:t" + std::to_string(t));
        host.makeWave("root:t" + std::to_string(t) + ":a", quorhost::abi::type::kInt32,
                      {kPoints});
    }
    // The program kept and its kernel known by a run of the right type first.
    makeHalfRamp("root:f", kPoints);
    ASSERT_EQ(host.run("QuorCL /KERN=\"twice\" /SRCT=src /GSZE={16,1,1} f"), 0);

    std::vector<std::vector<int>> codes(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            host.setDataFolder("root:t" + std::to_string(t));
            for (int r = 0; r < kRuns; ++r) codes[t].push_back(host.run(line));
        });
    for (std::thread& worker : workers) worker.join();

    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(codes[t], std::vector<int>(kRuns, 0));
    const std::string remark =
        "Argument 0, wave \"a\" (signed 32-bit, 16 points, word 0): the kernel's parameter is "
        "`__global float* a`, which reads it as float, not as signed 32-bit; the run went on\r";
    EXPECT_EQ(host.history(), remark);

    // With the cleanup message between, every kept program's remarks go with
    // it while other threads still run it; after the last one, the next run
    // builds the program again and remarks again.
    const std::vector<std::vector<int>> between =
        RunWithCleanupsBetween(host, kThreads, kRuns, [&](int, int) { return line; });
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(between[t], std::vector<int>(kRuns, 0));
    EXPECT_EQ(host.sendMessage(12), 0);
    host.clearHistory();
    host.setDataFolder("root:t0");
    EXPECT_EQ(host.run(line), 0);
    EXPECT_EQ(host.history(), remark);
    host.unload();
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
}

}  // namespace
