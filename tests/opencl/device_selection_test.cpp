// GetFirstDeviceOfType on PoCL's two devices, whose reported types the layer
// overrides to make the device lists of the cases.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "opencl/QuorCLDeviceSelection.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLOutcomeExceptions.h"
#include "support/TwoDeviceModuleTest.h"

namespace {

// The message of the runtime error that `call` raises, or a note saying what
// happened instead.
template <typename Call>
std::string RuntimeErrorOf(Call call) {
    try {
        const int index = call();
        return "no error, index " + std::to_string(index);
    } catch (const QuorCLPrintedRuntimeError& e) {
        return e.what();
    } catch (const QuorCLError& e) {
        return "QuorCLError " + std::to_string(e.code);
    } catch (...) {
        return "another exception";
    }
}

// Holds the two devices and gives them types by position. The layer's state is reset before and
// after each case, so overrides and planted failures do not reach the next one.
class DeviceSelection : public ::testing::Test {
protected:
    void SetUp() override {
        devices = PoclDevices();
        // A failure here keeps the test body from running, so setTypes can index devices[0] and
        // devices[1] without a check. The reset comes after the devices are listed, so calls made
        // for the listing are not counted in the case.
        ASSERT_EQ(devices.size(), 2u) << "PoCL should offer two devices (pthread and basic)";
        cltest::reset();
    }
    void TearDown() override { cltest::reset(); }

    // The position in devices is the index the cases expect back from platform 0, so the second
    // argument describes the device reported as 1.
    void setTypes(cl_device_type first, cl_device_type second) {
        cltest::overrideDeviceType(devices[0], first);
        cltest::overrideDeviceType(devices[1], second);
    }

    std::vector<cl_device_id> devices;
};

// The only CPU is the second device and is reported as 1, not 0: the index counts the whole device
// list, not just the devices that match.
TEST_F(DeviceSelection, typeNamesInAnyCaseCountAllDevicesOfThePlatform) {
    setTypes(CL_DEVICE_TYPE_GPU, CL_DEVICE_TYPE_CPU);
    const struct {
        const char* name;
        int index;
    } cases[] = {{"GPU", 0}, {"gpu", 0}, {"Gpu", 0}, {"CPU", 1}, {"cpu", 1}, {"cPu", 1}};
    for (const auto& c : cases) EXPECT_EQ(GetFirstDeviceOfType(0, c.name), c.index) << c.name;
}

TEST_F(DeviceSelection, acceleratorIsFoundByItsName) {
    setTypes(CL_DEVICE_TYPE_CPU, CL_DEVICE_TYPE_ACCELERATOR);
    EXPECT_EQ(GetFirstDeviceOfType(0, "accelerator"), 1);
    EXPECT_EQ(GetFirstDeviceOfType(0, "CPU"), 0);
}

TEST_F(DeviceSelection, unknownNamesAreRefusedBeforeAnyOpenCLCall) {
    // Near misses: a space before or after, a letter too many or too few, and nothing at all. A
    // comparison by prefix or one that trims spaces would let some of them through.
    const char* names[] = {" GPU", "GPUS", "", "GPU ", "CP", "ACCELERATORS"};
    // The name is judged first, whatever the platform index.
    const int platforms[] = {0, -1, 7};
    // Platforms -1 and 7 would give "Invalid OpenCL platform index" if the index were checked
    // before the name.
    for (const char* name : names) {
        for (int platform : platforms) {
            EXPECT_EQ(RuntimeErrorOf([&] { return GetFirstDeviceOfType(platform, name); }),
                      "Unknown device type string")
                << '"' << name << "\" on platform " << platform;
        }
    }
    // Covers all 18 calls above together: not even the platform count was queried.
    EXPECT_EQ(cltest::totalCalls(), 0u);
}

TEST_F(DeviceSelection, platformIndexOutsideTheListIsInvalid) {
    // With one platform only index 0 is valid, so 1 is the first value past the end. The extremes
    // of int would expose a check that wraps or narrows the index.
    for (int platform : {-1, 1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(RuntimeErrorOf([&] { return GetFirstDeviceOfType(platform, "CPU"); }),
                  "Invalid OpenCL platform index")
            << platform;
    }
    // With two entries index 1 becomes valid and 2 is the first refused, so the limit follows the
    // length of the list.
    cltest::repeatPlatformList(2);
    EXPECT_EQ(GetFirstDeviceOfType(1, "CPU"), 0);
    EXPECT_EQ(RuntimeErrorOf([&] { return GetFirstDeviceOfType(2, "CPU"); }),
              "Invalid OpenCL platform index");
}

TEST_F(DeviceSelection, typeMustEqualTheWantedTypeNotJustContainIt) {
    // GPU is 4 and DEFAULT is 1. A bit test, 5 & 4, would accept this device, while comparing 5
    // with 4 does not.
    const cl_device_type gpuAndDefault = CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_DEFAULT;  // 5
    setTypes(gpuAndDefault, CL_DEVICE_TYPE_CPU);
    EXPECT_EQ(RuntimeErrorOf([] { return GetFirstDeviceOfType(0, "GPU"); }),
              "No device of requested type available");

    // The combined type at index 0 is passed over and the search goes on to the plain GPU at index
    // 1.
    setTypes(gpuAndDefault, CL_DEVICE_TYPE_GPU);
    EXPECT_EQ(GetFirstDeviceOfType(0, "GPU"), 1);
}

TEST_F(DeviceSelection, noDeviceOfTheTypeIsReported) {
    setTypes(CL_DEVICE_TYPE_CPU, CL_DEVICE_TYPE_CPU);
    EXPECT_EQ(RuntimeErrorOf([] { return GetFirstDeviceOfType(0, "GPU"); }),
              "No device of requested type available");
    // Both devices still count as CPUs, so it is the empty list that makes this search fail, and
    // it gives the same message as a list without a match.
    cltest::repeatDeviceList(0);
    EXPECT_EQ(RuntimeErrorOf([] { return GetFirstDeviceOfType(0, "CPU"); }),
              "No device of requested type available");
}

TEST_F(DeviceSelection, openCLFailuresOfTheEnumerationsAreRaised) {
    const char* functions[] = {"clGetPlatformIDs", "clGetDeviceIDs"};
    for (const char* function : functions) {
        for (unsigned nth : {1u, 2u}) {  // the count query, then the list query
            // Resetting in each round starts the call count afresh, so nth means the first or
            // second call of this round, and drops the failure planted in the round before.
            cltest::reset();
            cltest::failCall(function, nth, CL_OUT_OF_HOST_MEMORY);
            EXPECT_EQ(RuntimeErrorOf([] { return GetFirstDeviceOfType(0, "CPU"); }),
                      "QuorCLError " + std::to_string(CL_OUT_OF_HOST_MEMORY))
                << function << " call " << nth;
        }
    }
}

TEST_F(DeviceSelection, temporaryListsAreReleased) {
    setTypes(CL_DEVICE_TYPE_GPU, CL_DEVICE_TYPE_CPU);
    // The index does not matter here. This call takes the successful way out and the next one
    // leaves by an error, so the count at the end covers both.
    GetFirstDeviceOfType(0, "CPU");
    EXPECT_EQ(RuntimeErrorOf([] { return GetFirstDeviceOfType(0, "ACCELERATOR"); }),
              "No device of requested type available");
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
}

}  // namespace
