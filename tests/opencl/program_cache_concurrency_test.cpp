// The program cache under threads that hit, miss and let programs go at once:
// more distinct programs than the cache holds, on both devices, while the
// host sends its cleanup message. Every run gives its own program's result
// and nothing is left at unload. Threads that run a wave of the wrong type
// at once see its remark once for the kept program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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

// Kernels lent to one run at a time: threads run two kernels of one program,
// one with a local argument of a size that changes from run to run, and now
// and then with a wave too few (which must fail as a new kernel does, never
// run with another run's argument), while runs of two other programs let the
// first go (the bound is 2) and the host sends its cleanup message.
TEST_F(ProgramCacheConcurrency, threadsBorrowKernelsWhileTheirProgramIsLetGo) {
    constexpr int kThreads = 6;
    constexpr int kRuns = 16;
    constexpr int kPoints = 16;
    host.unload();
    SetProcessVariable("QUORCL_PROGRAM_CACHE", "2");
    ASSERT_TRUE(host.load(QUORCL_MODULE_PATH).ok());
    host.setString("kernels",
                   "kernel void add(global float* a) { a[get_global_id(0)] += 1.0f; }\n"
                   "kernel void addThroughLocal(global float* a, local float* t) {\n"
                   "  size_t i = get_global_id(0), l = get_local_id(0);\n"
                   "  t[l] = a[i]; barrier(CLK_LOCAL_MEM_FENCE); a[i] = t[l] + 2.0f; }\n");
    for (int p = 0; p < 2; ++p)
        host.setString("other" + std::to_string(p),
                       "kernel void add(global float* a) { a[get_global_id(0)] += " +
                           std::to_string(p + 3) + ".0f; }\n");
    for (int t = 0; t < kThreads; ++t) {
        const std::string folder = "root:t" + std::to_string(t);
        host.newDataFolder(folder);
        makeHalfRamp(folder + ":a", kPoints);
        Handle flags = host.makeWave(folder + ":flags", quorhost::abi::type::kInt32, {2});
        static_cast<int*>(host.waveData(flags))[1] = 0x10;
        Handle bytes = host.makeWave(folder + ":bytes", quorhost::abi::type::kInt32, {1});
        static_cast<int*>(host.waveData(bytes))[0] = 64 * (1 + t % 2);
    }

    std::vector<float> added(kThreads, 0);
    std::vector<std::vector<int>> expected(kThreads);
    const auto lineOf = [&](int t, int r) {
        const std::string device = "QuorCL /DEV=" + std::to_string((t + r) % 2);
        const int kind = (t + r) % 5;
        expected[t].push_back(kind == 3 ? 10002 : 0);
        switch (kind) {
        case 0:
            added[t] += 1;
            return device + " /KERN=\"add\" /SRCT=kernels /GSZE={16,1,1} a";
        case 1:
        case 2:
            added[t] += 2;
            return device + " /KERN=\"addThroughLocal\" /SRCT=kernels /GSZE={16,1,1} /WGRP={16,1,1} " +
                   "/MFLG=flags a, bytes";
        case 3:  // the local argument missing: nothing runs
            return device + " /KERN=\"addThroughLocal\" /SRCT=kernels /GSZE={16,1,1} /WGRP={16,1,1} a";
        default:
            added[t] += static_cast<float>(r % 2 + 3);
            return device + " /KERN=\"add\" /SRCT=other" + std::to_string(r % 2) + " /GSZE={16,1,1} a";
        }
    };
    // Cleanups far enough apart that kernels are given back and borrowed between them.
    const std::vector<std::vector<int>> codes =
        RunWithCleanupsBetween(host, kThreads, kRuns, lineOf, std::chrono::milliseconds(20));
    std::printf("[ kernels  ] %llu made for %d runs\n",
                static_cast<unsigned long long>(cltest::callCount("clCreateKernel")), kThreads * kRuns);

    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(codes[t], expected[t]) << "thread " << t;
        const auto* data = static_cast<const float*>(
            host.waveData(host.wave("root:t" + std::to_string(t) + ":a")));
        for (int i = 0; i < kPoints; ++i)
            EXPECT_EQ(data[i], 0.5f * static_cast<float>(i) + added[t]) << "thread " << t << ", " << i;
    }
    // Only the runs with the argument missing print, each its OpenCL code
    // and the line that explains it.
    std::string history = host.history();
    for (const std::string line :
         {"OpenCL error code -52\r", "The kernel \"addThroughLocal\" has 2 parameters and 1 wave "
                                      "was given: give one wave per parameter\r"})
        for (std::size_t at = history.find(line); at != std::string::npos; at = history.find(line))
            history.erase(at, line.size());
    EXPECT_EQ(history, "");
    EXPECT_LE(cltest::liveObjects().programs, 2);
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
