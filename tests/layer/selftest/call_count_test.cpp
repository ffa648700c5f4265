/*
 * Checks the call counters kept for each OpenCL function: a test makes a few calls and then
 * compares the counts by name, the total and the whole map. The expected numbers are absolute, so
 * each test body relies on counters that start at zero. A call counts whether it succeeds or is
 * made to fail, and calls from several threads at once must not lose a count.
 */
#include "LayerTest.h"

#include <stdexcept>
#include <thread>

using LayerCallCount = LayerTest;

TEST_F(LayerCallCount, CountsEachCallByName) {
    cl_uint count = 0;
    clGetPlatformIDs(0, nullptr, &count);
    clGetPlatformIDs(0, nullptr, &count);
    clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &count);

    EXPECT_EQ(cltest::callCount("clGetPlatformIDs"), 2u);
    EXPECT_EQ(cltest::callCount("clGetDeviceIDs"), 1u);
    EXPECT_EQ(cltest::callCount("clCreateContext"), 0u);
    EXPECT_EQ(cltest::totalCalls(), 3u);
    // The map lists called functions only: clCreateContext is missing from it although its single
    // count reads 0.
    EXPECT_EQ(cltest::callCounts(),
              (std::map<std::string, std::uint64_t>{{"clGetDeviceIDs", 1}, {"clGetPlatformIDs", 2}}));
}

TEST_F(LayerCallCount, FailedCallsCountToo) {
    cltest::failCall("clFinish", 1, CL_INVALID_COMMAND_QUEUE);
    EXPECT_EQ(clFinish(nullptr), CL_INVALID_COMMAND_QUEUE);
    EXPECT_EQ(cltest::callCount("clFinish"), 1u);
}

TEST_F(LayerCallCount, ResetZeroesTheCounters) {
    cl_uint count = 0;
    clGetPlatformIDs(0, nullptr, &count);
    cltest::reset();
    EXPECT_EQ(cltest::callCount("clGetPlatformIDs"), 0u);
    EXPECT_EQ(cltest::totalCalls(), 0u);
    EXPECT_TRUE(cltest::callCounts().empty());
}

TEST_F(LayerCallCount, UnknownFunctionNamesAreRefused) {
    // A misspelt name throws instead of reading as zero calls, so a typo cannot turn a check into
    // one that passes for nothing.
    EXPECT_THROW(cltest::callCount("clCreateContex"), std::invalid_argument);
    EXPECT_THROW(cltest::failCall("clFinsh", 1, CL_OUT_OF_RESOURCES), std::invalid_argument);
    EXPECT_THROW(cltest::callLog("clEnqueueNDRange"), std::invalid_argument);
    EXPECT_THROW(cltest::overrideInfo("clGetDeviceInf", device, CL_DEVICE_TYPE, {}), std::invalid_argument);
}

TEST_F(LayerCallCount, CallsFromConcurrentThreadsAreAllCounted) {
    constexpr int threadCount = 8;
    constexpr int callsPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < callsPerThread; ++i) {
                cl_device_type type = 0;
                clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof type, &type, nullptr);
            }
        });
    // Joined before the counters are read, so all 8 * 200 = 1600 calls are over; one lost update
    // would leave the count or the log short.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(cltest::callCount("clGetDeviceInfo"), std::uint64_t{threadCount * callsPerThread});
    EXPECT_EQ(cltest::callLog("clGetDeviceInfo").size(), std::size_t{threadCount * callsPerThread});
}
