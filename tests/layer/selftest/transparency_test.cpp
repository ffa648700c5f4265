// With nothing configured the layer only watches: PoCL answers every call.
#include "LayerTest.h"
#include "ProbeLibrary.h"

using LayerTransparency = LayerTest;

TEST_F(LayerTransparency, TinyKernelGivesTheRightResultOnEveryDevice) {
    for (cl_device_id each : devices) {
        // Clears the call counts on each round, so the expected count of one belongs to this
        // device alone.
        cltest::reset();
        EXPECT_EQ(runTwice(each, {1, 2, 3, -4, 0, 100}), (std::vector<cl_int>{2, 4, 6, -8, 0, 200}));
        // A right result alone would not show that the layer was on the path; the count does.
        EXPECT_EQ(cltest::callCount("clEnqueueNDRangeKernel"), 1u) << "the run bypassed the layer";
    }
}

TEST_F(LayerTransparency, ListsAreTheLoadersOwn) {
    cl_uint platformCount = 0;
    ASSERT_EQ(clGetPlatformIDs(0, nullptr, &platformCount), CL_SUCCESS);
    std::vector<cl_platform_id> seenPlatforms(platformCount);
    ASSERT_EQ(clGetPlatformIDs(platformCount, seenPlatforms.data(), nullptr), CL_SUCCESS);
    EXPECT_EQ(seenPlatforms, platforms);

    std::vector<cl::Device> seenDevices;
    // The wrapper list is compared by raw handle and in order, so a reordered list fails as well
    // as a short one.
    cl::Platform(platform, true).getDevices(CL_DEVICE_TYPE_ALL, &seenDevices);
    ASSERT_EQ(seenDevices.size(), devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) EXPECT_EQ(seenDevices[i](), devices[i]);
}

TEST_F(LayerTransparency, ResetUndoesEveryChange) {
    // Sets up several kinds of change at once: failing calls, altered lists, a failing query and a
    // replaced build log. Any that outlived the reset could disturb the checks below.
    cltest::failCallsFrom("clCreateContext", 1, CL_OUT_OF_HOST_MEMORY);
    cltest::repeatPlatformList(0);
    cltest::setDeviceList({});
    cltest::failDeviceInfo(nullptr, CL_DEVICE_TYPE, CL_INVALID_DEVICE);
    cltest::overrideBuildLog("not the compiler's");
    cltest::reset();

    // Running a kernel needs a context, so this fails if the context failure is still in force.
    EXPECT_EQ(runTwice(device, {21}), std::vector<cl_int>{42});
    cl_uint platformCount = 0;
    EXPECT_EQ(clGetPlatformIDs(0, nullptr, &platformCount), CL_SUCCESS);
    EXPECT_EQ(platformCount, platforms.size());
    cl_device_type type = 0;
    EXPECT_EQ(clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof type, &type, nullptr), CL_SUCCESS);
}

// What the whole arrangement rests on: a loaded module, linked against the
// OpenCL library, binds its OpenCL calls to the executable's layer.
TEST_F(LayerTransparency, LoadedModuleCallsReachTheLayer) {
    ProbeLibrary module(QUORCL_LAYER_PROBE_PATH);
    ASSERT_TRUE(module.loaded()) << module.error();
    using Probe = cl_int (*)(cl_uint*);
    auto probe = module.symbol<Probe>("probeCountPlatforms");
    ASSERT_NE(probe, nullptr);

    // The list is altered from the executable, while the query comes from the module. A tripled
    // count can reach the probe only if the module's call goes through this same layer.
    cltest::repeatPlatformList(3);
    cl_uint count = 0;
    EXPECT_EQ(probe(&count), CL_SUCCESS);
    EXPECT_EQ(count, 3 * platforms.size());
    // Exactly one call is recorded, the probe's own, since the test itself makes no platform query
    // here.
    EXPECT_EQ(cltest::callCount("clGetPlatformIDs"), 1u);
}
