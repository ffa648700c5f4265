/*
 * Checks that the platform and device lists an application sees can be repeated, emptied,
 * reordered and filtered by type. Each test sets the layer up first, then queries through the
 * usual pair of calls, one for the count and one for the entries, or through the C++ wrappers. The
 * answers are compared with the real lists that the fixture holds. The error codes and counts for
 * empty lists are checked too, since callers branch on them.
 */
#include "LayerTest.h"

#include <CL/cl_ext.h>

using LayerLists = LayerTest;

namespace {

// Appends whole copies one after another, so {a, b} taken twice is {a, b, a, b} and not {a, a, b,
// b}. Zero times gives an empty list.
template <typename H>
std::vector<H> repeated(const std::vector<H>& list, unsigned times) {
    std::vector<H> result;
    for (unsigned i = 0; i < times; ++i) result.insert(result.end(), list.begin(), list.end());
    return result;
}

// The status reported is that of the count query. With a count of zero the second call is skipped,
// and the result is empty.
std::vector<cl_platform_id> seenPlatforms(cl_int* status = nullptr) {
    cl_uint count = 0;
    const cl_int counted = clGetPlatformIDs(0, nullptr, &count);
    if (status != nullptr) *status = counted;
    std::vector<cl_platform_id> list(count);
    if (count > 0) clGetPlatformIDs(count, list.data(), nullptr);
    return list;
}

// Works as seenPlatforms does, but the type filter goes to both calls so that count and entries
// describe the same selection.
std::vector<cl_device_id> seenDevices(cl_platform_id platform, cl_device_type type, cl_int* status = nullptr) {
    cl_uint count = 0;
    const cl_int counted = clGetDeviceIDs(platform, type, 0, nullptr, &count);
    if (status != nullptr) *status = counted;
    std::vector<cl_device_id> list(count);
    if (count > 0) clGetDeviceIDs(platform, type, count, list.data(), nullptr);
    return list;
}

}  // namespace

TEST_F(LayerLists, PlatformListRepeated) {
    for (unsigned times : {1u, 2u, 3u}) {
        SCOPED_TRACE(times);
        cltest::repeatPlatformList(times);
        EXPECT_EQ(seenPlatforms(), repeated(platforms, times));
        std::vector<cl::Platform> wrapped;
        cl::Platform::get(&wrapped);
        EXPECT_EQ(wrapped.size(), times * platforms.size());
    }
}

TEST_F(LayerLists, ShortPlatformBufferGetsTheFirstEntriesAndTheWholeCount) {
    cltest::repeatPlatformList(3);
    cl_platform_id first[2] = {};
    cl_uint count = 0;
    ASSERT_EQ(clGetPlatformIDs(2, first, &count), CL_SUCCESS);
    // The count is the full length of the repeated list even though only two entries were asked
    // for.
    EXPECT_EQ(count, 3 * platforms.size());
    EXPECT_EQ(first[0], platforms[0]);
    // A non-null list with room for zero entries is an invalid argument, whatever the list holds.
    EXPECT_EQ(clGetPlatformIDs(0, first, &count), CL_INVALID_VALUE);
}

TEST_F(LayerLists, NoPlatformAnswersAsTheLoaderDoes) {
    cltest::repeatPlatformList(0);
    cl_int status = CL_SUCCESS;
    EXPECT_TRUE(seenPlatforms(&status).empty());
    EXPECT_EQ(status, CL_PLATFORM_NOT_FOUND_KHR);
    // Starts at 99 so that the zero expected below proves the call wrote the count.
    cl_uint count = 99;
    cl_platform_id none = nullptr;
    EXPECT_EQ(clGetPlatformIDs(1, &none, &count), CL_PLATFORM_NOT_FOUND_KHR);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(none, nullptr);
}

TEST_F(LayerLists, DeviceListRepeated) {
    for (unsigned times : {2u, 3u}) {
        SCOPED_TRACE(times);
        cltest::repeatDeviceList(times);
        EXPECT_EQ(seenDevices(platform, CL_DEVICE_TYPE_ALL), repeated(devices, times));
        std::vector<cl::Device> wrapped;
        cl::Platform(platform, true).getDevices(CL_DEVICE_TYPE_ALL, &wrapped);
        EXPECT_EQ(wrapped.size(), times * devices.size());
    }
}

TEST_F(LayerLists, NoDeviceAnswersDeviceNotFound) {
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and could not share one initializer list.
    for (auto noDevice : {+[] { cltest::repeatDeviceList(0); }, +[] { cltest::setDeviceList({}); }}) {
        noDevice();
        cl_uint count = 99;
        EXPECT_EQ(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &count), CL_DEVICE_NOT_FOUND);
        EXPECT_EQ(count, 0u);
    }
}

TEST_F(LayerLists, ChosenDeviceListInItsOrder) {
    // Repeats the last device around the first, so both a sorted answer and one without duplicates
    // would fail when there are two devices.
    const std::vector<cl_device_id> chosen{devices.back(), devices.front(), devices.back()};
    cltest::setDeviceList(chosen);
    EXPECT_EQ(seenDevices(platform, CL_DEVICE_TYPE_ALL), chosen);
}

TEST_F(LayerLists, TypeQueryKeepsTheDevicesOfThatAnsweredType) {
    ASSERT_GE(devices.size(), 2u) << "needs POCL_DEVICES with two devices";
    cltest::setDeviceList({devices[0], devices[1]});
    // Only the first device's answer changes; the second keeps its own type. A type query must
    // therefore match against the overridden answer, and by bits: the GPU query and the DEFAULT
    // query each find device 0, while the CPU query finds device 1 alone.
    cltest::overrideDeviceType(devices[0], CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_DEFAULT);
    EXPECT_EQ(seenDevices(platform, CL_DEVICE_TYPE_GPU), std::vector<cl_device_id>{devices[0]});
    EXPECT_EQ(seenDevices(platform, CL_DEVICE_TYPE_CPU), std::vector<cl_device_id>{devices[1]});
    EXPECT_EQ(seenDevices(platform, CL_DEVICE_TYPE_DEFAULT), std::vector<cl_device_id>{devices[0]});
    cl_int status = CL_SUCCESS;
    EXPECT_TRUE(seenDevices(platform, CL_DEVICE_TYPE_ACCELERATOR, &status).empty());
    EXPECT_EQ(status, CL_DEVICE_NOT_FOUND);
}
