// The context cache on its own: a fresh QuorCLContextAndDeviceProvider per
// test, watched through the layer.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "opencl/QuorCLContextAndDeviceProvider.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLOutcomeExceptions.h"
#include "support/TwoDeviceModuleTest.h"

namespace {

// Stays 0 if the query fails, which cannot pass for the one device expected.
cl_uint DeviceCountOf(const cl::Context& context) {
    cl_uint count = 0;
    clGetContextInfo(context(), CL_CONTEXT_NUM_DEVICES, sizeof count, &count, nullptr);
    return count;
}

class ContextCache : public ::testing::Test {
protected:
    void SetUp() override {
        devices = PoclDevices();
        ASSERT_EQ(devices.size(), 2u) << "PoCL should offer two devices (pthread and basic)";
        cltest::reset();
        // The cache is built after the reset, so calls made by its construction would count
        // towards the test.
        cache = std::make_unique<QuorCLContextAndDeviceProvider>();
    }
    void TearDown() override {
        // The cache goes first, so that its releases are tallied before the layer starts afresh.
        cache.reset();
        cltest::reset();
    }

    // The QuorCLError code raised for the pair, or 0 when none was.
    cl_int errorOf(int platform, int device) {
        // These wrappers end with the call, so after it only the cache can be holding a context.
        cl::Context context;
        cl::Device clDevice;
        try {
            cache->getContextForPlatformAndDevice(platform, device, context, clDevice);
        } catch (const QuorCLError& e) {
            return e.code;
        }
        return 0;
    }

    std::vector<cl_device_id> devices;
    std::unique_ptr<QuorCLContextAndDeviceProvider> cache;
};

TEST_F(ContextCache, firstRequestMakesAOneDeviceContext) {
    cl::Context context;
    cl::Device device;
    // Asks for the second device, so a cache that always took the first would fail the checks on
    // the handle and on device0.
    cache->getContextForPlatformAndDevice(0, 1, context, device);

    EXPECT_EQ(device(), devices[1]);
    ASSERT_NE(context(), nullptr);
    EXPECT_EQ(DeviceCountOf(context), 1u);
    const std::vector<cltest::CallRecord> creations = cltest::callLog("clCreateContext");
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_EQ(creations[0].fields.at("num_devices"), 1);
    EXPECT_EQ(creations[0].fields.at("device0"), cltest::addressOf(devices[1]));
    // The context is made with no property list, no error callback and no user data.
    EXPECT_EQ(creations[0].fields.at("properties_null"), 1);
    EXPECT_EQ(creations[0].fields.at("pfn_notify_null"), 1);
    EXPECT_EQ(creations[0].fields.at("user_data_null"), 1);
}

TEST_F(ContextCache, samePairTwiceGivesTheSameContextWithoutOpenCLWork) {
    cl::Context first;
    cl::Device firstDevice;
    cache->getContextForPlatformAndDevice(0, 0, first, firstDevice);

    // Clears the record of the first request, so that the call counts below describe the second
    // one alone.
    cltest::reset();
    cl::Context second;
    cl::Device secondDevice;
    cache->getContextForPlatformAndDevice(0, 0, second, secondDevice);

    EXPECT_EQ(second(), first());
    EXPECT_EQ(secondDevice(), firstDevice());
    // A hit only shares the two cached references: no enumeration, no creation.
    for (const auto& [function, count] : cltest::callCounts())
        EXPECT_TRUE(function == "clRetainContext" || function == "clRetainDevice")
            << function << " called " << count << " times";
}

TEST_F(ContextCache, theEntryByReferenceMakesNoOpenCLCallAfterTheFirst) {
    const QuorCLDeviceContext& first = cache->contextFor(0, 1);
    cltest::reset();
    const QuorCLDeviceContext& second = cache->contextFor(0, 1);
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(second.device(), devices[1]);
    EXPECT_EQ(cltest::totalCalls(), 0u) << "not even a retain";
    // An entry made later leaves the first where it was.
    cache->contextFor(0, 0);
    EXPECT_EQ(&cache->contextFor(0, 1), &first);
}

TEST_F(ContextCache, theDevicesLocalMemoryIsAskedOnceAndAFailedQueryKeepsNothing) {
    const QuorCLDeviceContext& pair = cache->contextFor(0, 0);
    cltest::reset();
    cltest::failDeviceInfo(devices[0], CL_DEVICE_LOCAL_MEM_SIZE, CL_INVALID_VALUE);
    try {
        DeviceLocalMemoryBytes(pair);
        ADD_FAILURE() << "the failed query was not reported";
    } catch (const QuorCLError& e) {
        EXPECT_EQ(e.code, CL_INVALID_VALUE);
    }
    cltest::reset();
    const cl_ulong expected = cltest::deviceLocalMemSize(devices[0]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(DeviceLocalMemoryBytes(pair), expected);
    EXPECT_EQ(cltest::callCount("clGetDeviceInfo"), 1u);
    // The other device of the platform asks for its own.
    EXPECT_EQ(DeviceLocalMemoryBytes(cache->contextFor(0, 1)), cltest::deviceLocalMemSize(devices[1]));
    EXPECT_EQ(cltest::callCount("clGetDeviceInfo"), 2u);
}

TEST_F(ContextCache, eachPairHasItsOwnContext) {
    // Both platform indexes now name the same real platform, so the four pairs share two devices.
    // Four contexts then show that the cache is keyed by the index pair and not by the device
    // handle.
    cltest::repeatPlatformList(2);
    std::set<cl_context> contexts;
    for (int platform : {0, 1}) {
        for (int device : {0, 1}) {
            cl::Context context;
            cl::Device clDevice;
            cache->getContextForPlatformAndDevice(platform, device, context, clDevice);
            EXPECT_EQ(clDevice(), devices[device]);
            // The wrappers end with each round, but the cache keeps every context alive. No handle
            // value can be reused, so the size of the set is a true count of contexts.
            contexts.insert(context());
        }
    }
    EXPECT_EQ(contexts.size(), 4u);
    EXPECT_EQ(cltest::callCount("clCreateContext"), 4u);
}

TEST_F(ContextCache, deviceIndexOutsideTheListIsDeviceNotFoundAndCachesNothing) {
    // 2 is one past the last device and -1 is below the first, so both ends of the range are
    // covered.
    for (int device : {2, -1}) {
        cltest::reset();
        EXPECT_EQ(errorOf(0, device), CL_DEVICE_NOT_FOUND) << device;
        EXPECT_EQ(cltest::callCount("clCreateContext"), 0u);
        // Nothing was cached: the same request enumerates again.
        EXPECT_EQ(errorOf(0, device), CL_DEVICE_NOT_FOUND) << device;
        // One enumeration asks for the count and then for the entries, which is two calls. More
        // than two means that the second request enumerated as well.
        EXPECT_GT(cltest::callCount("clGetDeviceIDs"), 2u);
    }
    // The refused requests must not spoil a valid pair on the same platform.
    EXPECT_EQ(errorOf(0, 1), 0);
    EXPECT_EQ(cltest::callCount("clCreateContext"), 1u);
}

TEST_F(ContextCache, platformIndexOutsideTheListIsARuntimeErrorThatNamesIt) {
    const std::string platforms = std::to_string(cltest::realPlatforms().size());
    for (int platform : {static_cast<int>(cltest::realPlatforms().size()), -1}) {
        cl::Context context;
        cl::Device device;
        try {
            cache->getContextForPlatformAndDevice(platform, 0, context, device);
            ADD_FAILURE() << "no error raised for " << platform;
        } catch (const QuorCLExplainedRuntimeError& e) {
            EXPECT_EQ(e.explanation, "There is no OpenCL platform " + std::to_string(platform) +
                                         ": /PLTM counts from 0, and this machine has " + platforms +
                                         (platforms == "1" ? " platform" : " platforms") +
                                         " (QuorCLInfo lists them)");
        }
    }
    EXPECT_EQ(cltest::callCount("clCreateContext"), 0u);
}

TEST_F(ContextCache, openCLFailuresLeaveTheCacheAsItWas) {
    // The listing functions appear twice because each is called once for the count and once for
    // the entries, and either call can fail.
    const struct {
        const char* function;
        unsigned nth;
    } cases[] = {{"clGetPlatformIDs", 1},
                 {"clGetPlatformIDs", 2},
                 {"clGetDeviceIDs", 1},
                 {"clGetDeviceIDs", 2},
                 {"clCreateContext", 1}};
    // The same cache serves every round with the same pair. If one failure left an entry behind,
    // the next round would be answered from it and return 0 instead of the error.
    for (const auto& c : cases) {
        cltest::reset();
        cltest::failCall(c.function, c.nth, CL_OUT_OF_HOST_MEMORY);
        EXPECT_EQ(errorOf(0, 0), CL_OUT_OF_HOST_MEMORY) << c.function << " call " << c.nth;
        // Even when the failure comes late in the request, no context may be left held.
        EXPECT_EQ(cltest::liveObjects().contexts, 0) << c.function;
    }
    // The next request for the pair starts again and succeeds.
    cltest::reset();
    EXPECT_EQ(errorOf(0, 0), 0);
    EXPECT_EQ(cltest::callCount("clCreateContext"), 1u);
}

TEST_F(ContextCache, destructionReleasesEveryContextAndDevice) {
    // The third request repeats device 0 and is answered from the cache, so three requests leave
    // two live contexts.
    for (int device : {0, 1, 0}) {
        cl::Context context;
        cl::Device clDevice;
        cache->getContextForPlatformAndDevice(0, device, context, clDevice);
    }
    EXPECT_EQ(cltest::liveObjects().contexts, 2);
    cache.reset();
    // Compares every kind and not just contexts, so a device reference kept by the cache would
    // show too.
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
}

}  // namespace
