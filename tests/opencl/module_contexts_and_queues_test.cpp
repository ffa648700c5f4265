// The context cache and the queue pool as the loaded module uses them:
// QuorCL runs borrow and return queues, QuorCLCompile takes its context from
// the cache, and the host's cleanup message empties the pool and the kept
// programs only.
#include <gtest/gtest.h>

#include <string>

#include "support/BufferPoolMode.h"
#include "support/TwoDeviceModuleTest.h"

namespace {

// Runs a kernel that adds 1 to each point of wave a and keeps count of the runs, so that every
// successful run also has its data checked while the cases look at contexts, queues and programs.
class ModuleContextsAndQueues : public TwoDeviceModuleTest {
protected:
    void SetUp() override {
        TwoDeviceModuleTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the lines below would use a host that may not be ready.
        if (HasFatalFailure()) return;
        host.setString("src", kAddOneSource);
        makeHalfRamp("a", kPoints);
    }

    // Runs addOne over wave a on the given device and checks the result
    // against what the earlier runs should have left.
    int runAddOne(int device = 0) {
        const int code = run("QuorCL /DEV=" + std::to_string(device) +
                             " /KERN=\"addOne\" /SRCT=src /GSZE={8,1,1} a");
        // A failed run is neither counted nor checked, and its code goes back to the caller to
        // judge. After two good runs point 3 must be 1.5 + 2 = 3.5; these values are exact in
        // float, so plain equality is enough.
        if (code == 0) {
            ++runs;
            const float* data = static_cast<const float*>(host.waveData(host.wave("a")));
            for (int i = 0; i < kPoints; ++i)
                EXPECT_EQ(data[i], 0.5f * static_cast<float>(i) + static_cast<float>(runs)) << i;
        }
        return code;
    }

    static constexpr int kPoints = 8;
    // Successful runs made through runAddOne. A successful addOne on wave a started in another way
    // would put this count out of step with the data.
    int runs = 0;
};

TEST_F(ModuleContextsAndQueues, runsOfOnePairShareOneContextAndOneQueue) {
    ASSERT_EQ(runAddOne(), 0);
    ASSERT_EQ(runAddOne(), 0);

    EXPECT_EQ(cltest::callCount("clCreateContext"), 1u);
    EXPECT_EQ(cltest::callCount("clCreateCommandQueue"), 1u);
    const std::vector<long long> queues = KernelLaunchQueues();
    ASSERT_EQ(queues.size(), 2u);
    EXPECT_EQ(queues[0], queues[1]);
    // Between runs only the cached context, the idle queue, the program the
    // first run built and its kernel (the second was given both) and the
    // kept buffer (the second run borrowed it) are alive.
    EXPECT_EQ(cltest::callCount("clBuildProgram"), 1u);
    EXPECT_EQ(cltest::callCount("clCreateKernel"), 1u);
    cltest::ObjectCounts expected;
    expected.contexts = 1;
    expected.queues = 1;
    expected.programs = 1;
    expected.kernels = 1;
    expected.devices = 1;  // the cache's reference
    expected.memObjects = PoolKeepsBuffers() ? 1 : 0;
    EXPECT_EQ(cltest::liveObjects(), expected);
    EXPECT_EQ(cltest::callCount("clCreateBuffer"), PoolKeepsBuffers() ? 1u : 2u);
    EXPECT_EQ(host.history(), "");
}

TEST_F(ModuleContextsAndQueues, eachDeviceGetsItsOwnContextAndQueue) {
    ASSERT_EQ(runAddOne(0), 0);
    ASSERT_EQ(runAddOne(1), 0);
    // Going back to device 0 after device 1 shows that idle queues are kept per device: this run
    // must get the first queue again, not the one returned last.
    ASSERT_EQ(runAddOne(0), 0);

    const std::vector<cltest::CallRecord> contexts = cltest::callLog("clCreateContext");
    ASSERT_EQ(contexts.size(), 2u);
    EXPECT_EQ(contexts[0].fields.at("device0"), cltest::addressOf(devices[0]));
    EXPECT_EQ(contexts[1].fields.at("device0"), cltest::addressOf(devices[1]));
    const std::vector<long long> queues = KernelLaunchQueues();
    ASSERT_EQ(queues.size(), 3u);
    EXPECT_NE(queues[0], queues[1]);
    EXPECT_EQ(queues[0], queues[2]);
}

TEST_F(ModuleContextsAndQueues, cleanupReleasesIdleQueuesAndKeptProgramsAndKeepsContexts) {
    ASSERT_EQ(runAddOne(), 0);
    const cl_context context = ContextOfQueue(QueueFromAddress(KernelLaunchQueues().at(0)));

    EXPECT_EQ(host.sendMessage(12), 0);
    EXPECT_EQ(cltest::liveObjects().queues, 0);
    EXPECT_EQ(cltest::liveObjects().programs, 0);
    EXPECT_EQ(cltest::liveObjects().kernels, 0) << "the kept kernel goes with its program";
    EXPECT_EQ(cltest::liveObjects().contexts, 1);

    ASSERT_EQ(runAddOne(), 0);
    EXPECT_EQ(cltest::callCount("clCreateContext"), 1u);
    EXPECT_EQ(cltest::callCount("clCreateCommandQueue"), 2u);
    const cl_command_queue newQueue = QueueFromAddress(KernelLaunchQueues().at(1));
    EXPECT_EQ(ContextOfQueue(newQueue), context);

    // Compilation uses the same cached context.
    ASSERT_EQ(run("QuorCLCompile src"), 0);
    EXPECT_EQ(cltest::callCount("clCreateContext"), 1u);
}

TEST_F(ModuleContextsAndQueues, otherMessagesLeaveThePoolAlone) {
    ASSERT_EQ(runAddOne(), 0);
    // 11 and 13 are the neighbours of the cleanup message, so a range check in place of an exact
    // comparison would be noticed.
    for (int message : {0, 11, 13, 1}) EXPECT_EQ(host.sendMessage(message), 0) << message;
    EXPECT_EQ(cltest::liveObjects().queues, 1);
}

TEST_F(ModuleContextsAndQueues, deviceIndexEqualToTheCountFailsAndCachesNothing) {
    // Any value other than the expected -1 would do; it proves that the failing run writes V_Flag
    // itself.
    host.setOutputNumber("V_Flag", 5);
    // Two devices have the indices 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(run("QuorCL /DEV=2 /KERN=\"addOne\" /SRCT=src /GSZE={8,1,1} a"), 10002);
    EXPECT_EQ(host.outputNumber("V_Flag"), CL_DEVICE_NOT_FOUND);
    EXPECT_EQ(host.history(), "OpenCL error code -1\r");
    EXPECT_EQ(cltest::callCount("clCreateContext"), 0u);
    EXPECT_EQ(cltest::callCount("clCreateCommandQueue"), 0u);

    // The failed lookup must not get in the way of a valid index, and the single context counted
    // below belongs to this run.
    ASSERT_EQ(runAddOne(1), 0);
    EXPECT_EQ(cltest::callCount("clCreateContext"), 1u);
    EXPECT_EQ(cltest::liveObjects().contexts, 1);
}

TEST_F(ModuleContextsAndQueues, platformBeyondTheListIsRefusedWithALineUnlessQuiet) {
    const std::size_t count = cltest::realPlatforms().size();
    const std::string beyond = std::to_string(count);
    const std::string line = "There is no OpenCL platform " + beyond +
                             ": /PLTM counts from 0, and this machine has " + beyond +
                             (count == 1 ? " platform" : " platforms") + " (QuorCLInfo lists them)\r";
    host.setOutputNumber("V_Flag", 5);
    EXPECT_EQ(run("QuorCL /PLTM=" + beyond + " /KERN=\"addOne\" /SRCT=src /GSZE={8,1,1} a"), 1506);
    EXPECT_EQ(run("QuorCLCompile /PLTM=" + beyond + " src"), 1506);
    EXPECT_EQ(host.history(), line + line);
    host.clearHistory();
    EXPECT_EQ(run("QuorCL /Z /PLTM=" + beyond + " /KERN=\"addOne\" /SRCT=src /GSZE={8,1,1} a"), 1506);
    EXPECT_EQ(run("QuorCLCompile /Z /PLTM=" + beyond + " src"), 1506);
    EXPECT_EQ(host.history(), "");
    EXPECT_EQ(host.outputNumber("V_Flag"), 5);
    EXPECT_EQ(cltest::callCount("clCreateContext"), 0u);
}

TEST_F(ModuleContextsAndQueues, failedQueueCreationEndsTheRunAndLeavesNothing) {
    // Only the first creation fails, so the later run can succeed without a reset.
    cltest::failCall("clCreateCommandQueue", 1, CL_OUT_OF_RESOURCES);
    EXPECT_EQ(run("QuorCL /KERN=\"addOne\" /SRCT=src /GSZE={8,1,1} a"), 10002);
    EXPECT_EQ(host.outputNumber("V_Flag"), CL_OUT_OF_RESOURCES);
    // The queue is obtained before the program is created, so nothing has been built when the run
    // ends.
    EXPECT_EQ(cltest::callCount("clCreateProgramWithSource"), 0u);
    EXPECT_EQ(cltest::liveObjects().queues, 0);

    ASSERT_EQ(runAddOne(), 0);
    // The count covers both runs: the context made for the failed run stayed in the cache and
    // served the second.
    EXPECT_EQ(cltest::callCount("clCreateContext"), 1u);
    EXPECT_EQ(cltest::liveObjects().queues, 1);
}

// Fills the cache and pool for both devices and compiles once, so unloading has contexts, idle
// queues and kept programs to release.
TEST_F(ModuleContextsAndQueues, unloadReleasesEverything) {
    ASSERT_EQ(runAddOne(0), 0);
    ASSERT_EQ(runAddOne(1), 0);
    ASSERT_EQ(run("QuorCLCompile src"), 0);
    host.unload();
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
}

}  // namespace
