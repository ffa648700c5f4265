// Eight host threads making a thousand mixed calls each (kernel runs from a
// binary and from source with several kinds of memory-flag word, compiles,
// reports) on PoCL's two devices, while the main thread sends the cleanup
// message at random moments: every result right, no deadlock (a watchdog
// ends a run that hangs), nothing left behind.
#include <gtest/gtest.h>

#include <quorhost/HostServices.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ReliabilityTest.h"
#include "SoakWorker.h"
#include "Watchdog.h"

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer with a macro of its own, Clang through __has_feature. That test
// stays nested because a preprocessor without __has_feature could not parse it as part of the
// #elif condition.
#define RELIABILITY_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RELIABILITY_THREAD_SANITIZER 1
#endif
#endif

namespace reliability {
namespace {

constexpr int kThreads = 8;
#ifdef RELIABILITY_THREAD_SANITIZER
constexpr int kCallsPerThread = 150;  // ThreadSanitizer makes every call many times slower
#else
constexpr int kCallsPerThread = 1000;
#endif
constexpr auto kWatchdogLimit = std::chrono::seconds(480);

// The workers' seeds and the cleanup pauses all derive from this number. Text that does not start
// with a decimal number gives 0, strtoul's answer, not the default.
unsigned SoakSeed() {
    const char* text = std::getenv("QUORCL_SOAK_SEED");
    return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 20240611u;
}

std::string DeviceName(cl_device_id device) {
    char name[256] = {};
    clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof name - 1, name, nullptr);
    return name;
}

class Soak : public ReliabilityTest {
protected:
    void SetUp() override {
        ReliabilityTest::SetUp();
        // A fatal assertion in the base class returns from the base's SetUp only, so its failure
        // has to be asked for before going on.
        if (HasFatalFailure()) return;
        const std::vector<cl_device_id> devices =
            cltest::realDevices(cltest::realPlatforms().at(0));
        ASSERT_EQ(devices.size(), 2u) << "PoCL should offer two devices (basic and pthread)";
        for (cl_device_id d : devices) setting.deviceNames.push_back(DeviceName(d));

        host.setString("soakSource", kSoakProgram);
        setting.sourceVariable = "soakSource";
        // The position d is also the /DEV number and the end of the wave's name: sharedBinaries[1]
        // is root:bin1, compiled for device 1.
        for (std::size_t d = 0; d < devices.size(); ++d) {
            const std::string wave = "root:bin" + std::to_string(d);
            ASSERT_EQ(run("QuorCLCompile /DEV=" + std::to_string(d) + " /DEST=" + wave +
                          " soakSource"),
                      0)
                << printed();
            setting.sharedBinaries.push_back(wave);
        }
        ASSERT_EQ(run("QuorCLInfo"), 0);
        setting.platformReport = ReadTextCells(host, "M_OpenCLPlatforms");
        setting.deviceReport = ReadTextCells(host, "M_OpenCLDevices0");
    }

    SoakSetting setting;
};

TEST_F(Soak, mixedCallsOnManyThreadsWithCleanupMessages) {
    const unsigned seed = SoakSeed();
    std::cout << "[ soak     ] " << kThreads << " threads x " << kCallsPerThread
              << " calls, seed " << seed << " (QUORCL_SOAK_SEED)" << std::endl;
    // Taken after SetUp, so the handles still live from there count on both sides of the
    // comparison at the end.
    const long handlesBefore = quorhost::memory::liveHandles();

    // Every worker exists before the first thread starts and the vector does not change
    // afterwards, so progress can index it during the run. With seed 20240611 the workers get
    // 20240612 to 20240619, and the main thread keeps 20240611.
    std::vector<std::unique_ptr<SoakWorker>> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.push_back(std::make_unique<SoakWorker>(host, setting, t, seed + 1 + t));
    auto progress = [&] {
        std::ostringstream out;
        for (int t = 0; t < kThreads; ++t) {
            // Read once, so that the sign test and the name use the same value even if the worker
            // moves on in between; a negative value means no call to name.
            const int current = workers[t]->current;
            out << "thread " << t << ": " << workers[t]->callsDone << " calls done"
                << (current >= 0 ? std::string(", in ") + NameOf(static_cast<SoakCall>(current))
                                 : std::string())
                << "\n";
        }
        return out.str();
    };

    int cleanups = 0;
    {
        Watchdog watchdog(kWatchdogLimit, progress);
        // Starts at the full count rather than being raised by each thread, so the loop below
        // cannot see zero before a slow thread has begun.
        std::atomic<int> running{kThreads};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                workers[t]->run(kCallsPerThread);
                --running;
            });
        // The cleanup message comes on the main thread, at moments of its own.
        std::mt19937 random(seed);
        // Pauses last 0 to 20 ms. The count is read only before a pause, so one message may still
        // follow the last worker's end.
        while (running > 0) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
            EXPECT_EQ(host.sendMessage(12), 0);
            ++cleanups;
        }
        for (std::thread& t : threads) t.join();
    }

    std::map<SoakCall, int> made;
    // The threads are joined, so the workers' results can be read without a lock, and their
    // failures are reported from the main thread.
    for (const auto& w : workers) {
        EXPECT_EQ(w->failureCount, 0);
        for (const std::string& f : w->failures) ADD_FAILURE() << f;
        for (const auto& [call, count] : w->callsMade) made[call] += count;
        EXPECT_EQ(w->callsDone, kCallsPerThread);
    }
    std::cout << "[ soak     ] calls:";
    for (const auto& [call, count] : made) std::cout << " " << NameOf(call) << " x" << count;
    std::cout << "; cleanup messages: " << cleanups
              << "; queues created: " << cltest::callCount("clCreateCommandQueue")
              << "; objects created: " << cltest::createdObjects() << std::endl;

    EXPECT_EQ(printed(), "");
    // front() is evaluated only when the expectation fails, that is, when the list has an entry.
    EXPECT_TRUE(host.protocolFaults().empty()) << host.protocolFaults().front();
    EXPECT_EQ(cltest::callCount("clCreateContext"), 2u) << "one context per device, shared";
    EXPECT_EQ(quorhost::memory::liveHandles(), handlesBefore);
    EXPECT_EQ(quorhost::memory::badDisposals(), 0);

    // With no run in progress, one more cleanup must leave none of the five kinds below. Contexts
    // are not checked until the module is unloaded, when every count must equal its default.
    EXPECT_EQ(host.sendMessage(12), 0);
    const cltest::ObjectCounts live = cltest::liveObjects();
    EXPECT_EQ(live.queues, 0);
    EXPECT_EQ(live.programs, 0);
    EXPECT_EQ(live.kernels, 0);
    EXPECT_EQ(live.memObjects, 0);
    EXPECT_EQ(live.events, 0);
    host.unload();
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
}

}  // namespace
}  // namespace reliability
