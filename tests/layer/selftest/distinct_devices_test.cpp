// Tests that need devices with answers of their own need distinct handles:
// PoCL gives two real devices with POCL_DEVICES="pthread basic", and
// sub-devices of its "pthread" device.
#include "LayerTest.h"

#include <set>

using LayerDistinctDevices = LayerTest;

TEST_F(LayerDistinctDevices, TwoPoclDevicesAnswerApart) {
    // Fatal, because the lines below index both devices.
    ASSERT_EQ(devices.size(), 2u) << "POCL_DEVICES was not \"pthread basic\" at the first call";
    EXPECT_NE(devices[0], devices[1]);
    cltest::overrideDeviceType(devices[0], CL_DEVICE_TYPE_GPU);
    // Passing true makes the wrapper retain the handle, which balances the release in its
    // destructor.
    EXPECT_EQ(cl::Device(devices[0], true).getInfo<CL_DEVICE_TYPE>(), cl_device_type{CL_DEVICE_TYPE_GPU});
    EXPECT_EQ(cl::Device(devices[1], true).getInfo<CL_DEVICE_TYPE>(), cl_device_type{CL_DEVICE_TYPE_CPU});
}

TEST_F(LayerDistinctDevices, SubDevicesAreDistinctChildrenKeptByTheLayer) {
    cl_device_id parent = partitionableDevice();
    if (parent == nullptr) GTEST_SKIP() << "no device of this machine splits in two (one compute unit)";
    const std::vector<cl_device_id> parts = cltest::subDevices(parent, 2);
    ASSERT_EQ(parts.size(), 2u);
    // A set drops duplicates, so a size of 2 proves that the handles differ.
    EXPECT_EQ(std::set<cl_device_id>(parts.begin(), parts.end()).size(), 2u);
    for (cl_device_id part : parts) {
        EXPECT_NE(part, parent);
        // getInfo returns a cl::Device; the extra call operator takes the raw handle out of it for
        // the comparison.
        EXPECT_EQ(cl::Device(part, true).getInfo<CL_DEVICE_PARENT_DEVICE>()(), parent);
        EXPECT_EQ(runTwice(part, {5, 6}), (std::vector<cl_int>{10, 12}));
    }
    // Repeating the request must not partition again, so tests can compare handles across calls.
    // The creation counters do not include these sub-devices.
    EXPECT_EQ(cltest::subDevices(parent, 2), parts) << "the same request gives the same handles";
    EXPECT_EQ(cltest::createdObjects().devices, 0) << "made past the layer";
}

TEST_F(LayerDistinctDevices, GpuThenCpuOnOnePlatform) {
    cl_device_id parent = partitionableDevice();
    if (parent == nullptr) GTEST_SKIP() << "no device of this machine splits in two (one compute unit)";
    const std::vector<cl_device_id> parts = cltest::subDevices(parent, 2);
    ASSERT_EQ(parts.size(), 2u);
    // From here the platform lists the two parts in this order, and only the first has its type
    // overridden; the checks by index depend on that order.
    cltest::setDeviceList(parts);
    cltest::overrideDeviceType(parts[0], CL_DEVICE_TYPE_GPU);

    std::vector<cl::Device> listed;
    cl::Platform(platform, true).getDevices(CL_DEVICE_TYPE_ALL, &listed);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].getInfo<CL_DEVICE_TYPE>(), cl_device_type{CL_DEVICE_TYPE_GPU});
    EXPECT_EQ(listed[1].getInfo<CL_DEVICE_TYPE>(), cl_device_type{CL_DEVICE_TYPE_CPU});
    // Only the answer to the type query changes; the kernel still runs on the real device and
    // turns 7 into 14.
    EXPECT_EQ(runTwice(listed[0](), {7}), std::vector<cl_int>{14}) << "the \"GPU\" is still PoCL";
}

TEST_F(LayerDistinctDevices, BasicDeviceCannotBePartitioned) {
    for (cl_device_id each : devices) {
        // When no device can be partitioned, partitionableDevice gives null, nothing is skipped,
        // and every device must return an empty list.
        if (each == partitionableDevice()) continue;
        EXPECT_TRUE(cltest::subDevices(each, 2).empty());
    }
}
