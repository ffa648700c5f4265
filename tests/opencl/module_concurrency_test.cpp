// The operations on many host threads at once. QuorCL runs while the host
// keeps sending its cleanup message: every run succeeds, no queue is left
// behind, and the queues dropped because the pool was emptied under them go
// silently. Kept buffers are borrowed, returned and evicted by many threads
// at once. QuorCLCompile calls share one cached context. On a driver known
// not to be thread-safe (PoCL named "Oclgrind" by the test layer) every mix of
// the operations runs right, one OpenCL call at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "layer/OpenCLTestLayer.h"
#include "support/RunWithCleanups.h"
#include "support/TwoDeviceModuleTest.h"

namespace {

class ModuleConcurrency : public TwoDeviceModuleTest {};

TEST_F(ModuleConcurrency, runsOnManyThreadsWhileCleanupArrives) {
    constexpr int kThreads = 6;
    constexpr int kRuns = 5;
    constexpr int kPoints = 16;
    host.setString("src", kAddOneSource);
    // Each thread works in its own data folder on its own wave "a".
    for (int t = 0; t < kThreads; ++t) {
        const std::string folder = "root:t" + std::to_string(t);
        host.newDataFolder(folder);
        makeHalfRamp(folder + ":a", kPoints);
    }

    // Threads go on past kRuns until the cleanup came this often.
    constexpr int kCleanups = 10;
    std::atomic<int> running{kThreads};
    std::atomic<int> cleanups{0};
    std::vector<std::vector<int>> codes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            host.setDataFolder("root:t" + std::to_string(t));
            const std::string line = "QuorCL /DEV=" + std::to_string(t % 2) +
                                     " /KERN=\"addOne\" /SRCT=src /GSZE={16,1,1} a";
            while (codes[t].size() < kRuns || cleanups < kCleanups)
                codes[t].push_back(host.run(line));
            --running;
        });
    }
    while (running > 0) {
        EXPECT_EQ(host.sendMessage(12), 0);
        ++cleanups;
        std::this_thread::yield();
    }
    for (std::thread& t : threads) t.join();

    for (int t = 0; t < kThreads; ++t) {
        const int runs = static_cast<int>(codes[t].size());
        EXPECT_EQ(codes[t], std::vector<int>(runs, 0)) << "thread " << t;
        const auto* data = static_cast<const float*>(
            host.waveData(host.wave("root:t" + std::to_string(t) + ":a")));
        for (int i = 0; i < kPoints; ++i)
            EXPECT_EQ(data[i], 0.5f * static_cast<float>(i) + static_cast<float>(runs))
                << "thread " << t << ", " << i;
    }
    EXPECT_EQ(host.history(), "") << "nothing is printed, not even for a dropped queue";
    EXPECT_EQ(cltest::callCount("clCreateContext"), 2u);

    EXPECT_EQ(host.sendMessage(12), 0);
    EXPECT_EQ(cltest::liveObjects().queues, 0);
    host.unload();
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
}

// Threads borrow, return and evict kept buffers at once: waves of three sizes,
// copied and staged, on both devices, under a bound of a few of them, with
// cleanup messages between. Every result is right, and nothing is kept after
// the last cleanup.
TEST_F(ModuleConcurrency, buffersBorrowedReturnedAndEvictedOnManyThreads) {
    constexpr int kThreads = 6;
    constexpr int kRuns = 12;
    const int sizes[] = {16, 256, 600};  // floats: 64, 1024 and 2400 bytes
    // The default bound is a quarter of the device's global memory: 4096 bytes.
    for (cl_device_id d : devices) cltest::overrideDeviceInfo(d, CL_DEVICE_GLOBAL_MEM_SIZE, cl_ulong{16384});
    host.setString("src", kAddOneSource);
    for (int t = 0; t < kThreads; ++t) {
        const std::string folder = "root:t" + std::to_string(t);
        host.newDataFolder(folder);
        for (const int n : sizes) makeHalfRamp(folder + ":a" + std::to_string(n), n);
        host.makeWave(folder + ":copied", 0x20, {1});
        host.makeWave(folder + ":staged", 0x20, {1});
        host.setNumericValue(host.wave(folder + ":staged"), 0, 0x40);
    }

    const auto lineOf = [&](int t, int r) {
        const int n = sizes[(r + t) % 3];
        return "QuorCL /DEV=" + std::to_string((r + t) % 2) + " /KERN=\"addOne\" /SRCT=src /GSZE={" +
               std::to_string(n) + ",1,1} /MFLG=" + (r % 2 ? "staged" : "copied") + " a" + std::to_string(n);
    };
    const std::vector<std::vector<int>> codes =
        RunWithCleanupsBetween(host, kThreads, kRuns, lineOf, std::chrono::milliseconds(5));

    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(codes[t], std::vector<int>(kRuns, 0)) << "thread " << t;
        for (int s = 0; s < 3; ++s) {
            int runs = 0;
            for (int r = 0; r < kRuns; ++r) runs += (r + t) % 3 == s;
            const std::string name = "root:t" + std::to_string(t) + ":a" + std::to_string(sizes[s]);
            const auto* data = static_cast<const float*>(host.waveData(host.wave(name)));
            for (int i = 0; i < sizes[s]; ++i)
                ASSERT_EQ(data[i], 0.5f * static_cast<float>(i) + static_cast<float>(runs)) << name << ", " << i;
        }
    }
    EXPECT_EQ(host.history(), "");
    EXPECT_EQ(host.sendMessage(12), 0);
    EXPECT_EQ(cltest::liveObjects().memObjects, 0);
    host.unload();
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
}

TEST_F(ModuleConcurrency, compilesOnManyThreadsShareOneContext) {
    constexpr int kThreads = 6;
    host.setString("src", kAddOneSource);
    for (int t = 0; t < kThreads; ++t) host.newDataFolder("root:t" + std::to_string(t));

    std::vector<int> codes(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            host.setDataFolder("root:t" + std::to_string(t));
            codes[t] = host.run("QuorCLCompile src");
        });
    }
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(codes, std::vector<int>(kThreads, 0));
    EXPECT_EQ(cltest::callCount("clCreateContext"), 1u);
    EXPECT_EQ(cltest::callCount("clCreateProgramWithSource"), static_cast<unsigned>(kThreads));
    for (int t = 0; t < kThreads; ++t) {
        const Handle wave = host.wave("root:t" + std::to_string(t) + ":W_CompiledBinary");
        ASSERT_NE(wave, nullptr) << t;
        EXPECT_GT(host.waveInfo(wave).points, 0) << t;
    }
    EXPECT_EQ(cltest::liveObjects().programs, 0);
}

TEST_F(ModuleConcurrency, aDriverNotThreadSafeRunsEveryMixOneCallAtATime) {
    // The platform answers with the name of a driver on the module's list
    // when the module meets it, for its first context on each device.
    cltest::overrideInfo("clGetPlatformInfo", nullptr, CL_PLATFORM_NAME, cltest::bytesOf("Oclgrind"));
    host.setString("src", kAddOneSource);
    ASSERT_EQ(host.run("QuorCLCompile /DEV=0 /DEST=bin0 src"), 0) << host.history();
    ASSERT_EQ(host.run("QuorCLCompile /DEV=1 /DEST=bin1 src"), 0) << host.history();
    cltest::reset();

    constexpr int kThreads = 8;
    constexpr int kRuns = 4;
    constexpr int kPoints = 16;
    for (int t = 0; t < kThreads; ++t) {
        const std::string folder = "root:t" + std::to_string(t);
        host.newDataFolder(folder);
        makeHalfRamp(folder + ":a", kPoints);
    }
    // Each thread runs one of the mixes, on one of the two devices.
    const auto lineOf = [](int t, int = 0) -> std::string {
        const std::string dev = std::to_string(t % 2);
        switch (t % 4) {
            case 0: return "QuorCL /DEV=" + dev + " /KERN=\"addOne\" /SRCT=src /GSZE={16,1,1} a";
            case 1: return "QuorCL /DEV=" + dev + " /KERN=\"addOne\" /SRCB=root:bin" + dev + " /GSZE={16,1,1} a";
            case 2: return "QuorCLCompile /DEV=" + dev + " src";
            default: return "QuorCLInfo";
        }
    };
    const std::vector<std::vector<int>> codes = RunWithCleanupsBetween(host, kThreads, kRuns, lineOf);

    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(codes[t], std::vector<int>(kRuns, 0)) << "thread " << t << ": " << lineOf(t);
        if (t % 4 > 1) continue;
        const auto* data = static_cast<const float*>(
            host.waveData(host.wave("root:t" + std::to_string(t) + ":a")));
        for (int i = 0; i < kPoints; ++i)
            EXPECT_EQ(data[i], 0.5f * static_cast<float>(i) + kRuns) << "thread " << t << ", " << i;
    }
    EXPECT_EQ(cltest::mostCallsAtOnce(), 1u);
}

}  // namespace
