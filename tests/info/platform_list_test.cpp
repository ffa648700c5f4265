// Which waves the device report makes for the platform and device lists the
// machine shows: none, duplicated ones, and waves left over from earlier runs.
#include <gtest/gtest.h>

#include "InfoLayerTest.h"

namespace info {
namespace {

using quorhost::abi::type::kText;

// A test that changes a list must do so before runInfo(), because the layer reads its repeat
// counts at the moment the report asks for platforms or devices.
class PlatformList : public InfoLayerTest {
protected:
    // Expected column counts come from the machine itself, so the tests hold for whatever number
    // of devices its platform has.
    std::size_t realDeviceCount() const { return cltest::realDevices(platform).size(); }
};

TEST_F(PlatformList, noPlatformGivesTwoEmptyLabelledElementsAndNoDeviceWave) {
    // With a repeat count of 0 the layer reports a count of zero together with
    // CL_PLATFORM_NOT_FOUND_KHR. The run must take that status as an empty machine and still
    // return 0.
    cltest::repeatPlatformList(0);
    ASSERT_EQ(runInfo(), 0) << host.lastError();

    Handle wave = host.wave("M_OpenCLPlatforms");
    ASSERT_NE(wave, nullptr);
    const quorhost::WaveInfo info = host.waveInfo(wave);
    EXPECT_EQ(info.type, kText);
    // One dimension of two elements is expected here, not a matrix of two rows and no columns.
    EXPECT_EQ(info.dims, std::vector<QIndex>{2});
    EXPECT_EQ(rowLabels(host, wave), (std::vector<std::string>{"Vendor", "Version"}));
    EXPECT_EQ(host.textElement(wave, 0), "");
    EXPECT_EQ(host.textElement(wave, 1), "");
    EXPECT_EQ(host.wave(deviceWaveName(0)), nullptr);
    EXPECT_EQ(cltest::callCount("clGetDeviceIDs"), 0u);
}

TEST_F(PlatformList, twoPlatformsGiveTwoColumnsAndTwoDeviceWaves) {
    // The real list [P] becomes [P, P]. The expected two columns therefore rest on one platform
    // being listed before the doubling.
    cltest::repeatPlatformList(2);
    ASSERT_EQ(runInfo(), 0) << host.lastError();

    Handle platforms = host.wave("M_OpenCLPlatforms");
    ASSERT_NE(platforms, nullptr);
    ASSERT_EQ(host.waveInfo(platforms).dims, (std::vector<QIndex>{2, 2}));
    EXPECT_EQ(column(host, platforms, 1), column(host, platforms, 0));
    // Two empty columns would also be equal, so one cell of the second column must hold text.
    EXPECT_NE(cell(host, platforms, 0, 1), "");

    const QIndex devices = static_cast<QIndex>(realDeviceCount());
    Handle first = host.wave("M_OpenCLDevices0");
    Handle second = host.wave("M_OpenCLDevices1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(host.waveInfo(first).dims, (std::vector<QIndex>{kDeviceWaveRows, devices}));
    ASSERT_EQ(host.waveInfo(second).dims, (std::vector<QIndex>{kDeviceWaveRows, devices}));
    EXPECT_EQ(rowLabels(host, second), rowLabels(host, first));
    // Both entries are the same platform, so the two device waves must agree in every column.
    for (QIndex j = 0; j < devices; ++j) EXPECT_EQ(column(host, second, j), column(host, first, j));
    EXPECT_EQ(host.wave("M_OpenCLDevices2"), nullptr);
}

TEST_F(PlatformList, staleDeviceWaveOfAnEarlierRunIsLeftAlone) {
    // Index 3 lies beyond the two platforms listed below, so the run has no reason to write this
    // wave.
    Handle stale = host.makeWave("M_OpenCLDevices3", kText, {kDeviceWaveRows, 1});
    host.setTextElement(stale, 1, "an old device");
    cltest::repeatPlatformList(2);
    ASSERT_EQ(runInfo(), 0) << host.lastError();

    // Comparing handles shows that the wave is still the same one, not a new one with equal
    // content.
    EXPECT_EQ(host.wave("M_OpenCLDevices3"), stale);
    EXPECT_EQ(host.waveInfo(stale).dims, (std::vector<QIndex>{kDeviceWaveRows, 1}));
    EXPECT_EQ(host.textElement(stale, 1), "an old device");
    EXPECT_NE(host.wave("M_OpenCLDevices1"), nullptr);
    EXPECT_EQ(host.wave("M_OpenCLDevices2"), nullptr);
}

TEST_F(PlatformList, reportWavesOfAnEarlierRunAreReplaced) {
    // The type and the shape both differ from what the report makes, so keeping either of them
    // would fail the checks below.
    host.makeWave("M_OpenCLPlatforms", quorhost::abi::type::kFloat64, {5});
    Handle old = host.makeWave("M_OpenCLDevices0", kText, {3, 3});
    host.setTextElement(old, 0, "an old cell");
    ASSERT_EQ(runInfo(), 0) << host.lastError();

    Handle platforms = host.wave("M_OpenCLPlatforms");
    EXPECT_EQ(host.waveInfo(platforms).type, kText);
    EXPECT_EQ(host.waveInfo(platforms).dims, (std::vector<QIndex>{2, 1}));
    Handle devices = host.wave("M_OpenCLDevices0");
    EXPECT_EQ(host.waveInfo(devices).dims,
              (std::vector<QIndex>{kDeviceWaveRows, static_cast<QIndex>(realDeviceCount())}));
    // The right dimensions alone would not show that the old text is gone from the first cell.
    EXPECT_NE(cell(host, devices, 0, 0), "an old cell");
}

TEST_F(PlatformList, platformWithoutDevicesGivesOneDimensionalLabelledDeviceWave) {
    // The device query now answers CL_DEVICE_NOT_FOUND with a count of zero, which must not end
    // the run with an error.
    cltest::repeatDeviceList(0);
    ASSERT_EQ(runInfo(), 0) << host.lastError();

    Handle wave = host.wave("M_OpenCLDevices0");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(host.waveInfo(wave).dims, std::vector<QIndex>{kDeviceWaveRows});
    std::vector<std::string> expectedLabels(kDeviceRowLabels, kDeviceRowLabels + kLabelledDeviceRows);
    // The last row of a device wave carries no label, so the list of labels is one shorter than
    // the wave.
    expectedLabels.push_back("");
    EXPECT_EQ(rowLabels(host, wave), expectedLabels);
    for (QIndex row = 0; row < kDeviceWaveRows; ++row) EXPECT_EQ(host.textElement(wave, row), "");
    EXPECT_NE(cell(host, host.wave("M_OpenCLPlatforms"), 0, 0), "");
}

TEST_F(PlatformList, duplicatedDeviceListGivesOneColumnPerListedDevice) {
    cltest::repeatDeviceList(2);
    ASSERT_EQ(runInfo(), 0) << host.lastError();

    const QIndex devices = static_cast<QIndex>(realDeviceCount());
    Handle wave = host.wave("M_OpenCLDevices0");
    ASSERT_EQ(host.waveInfo(wave).dims, (std::vector<QIndex>{kDeviceWaveRows, 2 * devices}));
    for (QIndex j = 0; j < devices; ++j) {
        EXPECT_NE(cell(host, wave, 1, j), "");
        // The whole list is repeated, not each device in turn: [D0, D1] becomes [D0, D1, D0, D1].
        // With two devices, column 2 must equal column 0 and column 3 must equal column 1.
        EXPECT_EQ(column(host, wave, devices + j), column(host, wave, j)) << "device " << j;
    }
}

TEST_F(PlatformList, asksEachPlatformForDevicesOfAllTypes) {
    cltest::repeatPlatformList(2);
    ASSERT_EQ(runInfo(), 0) << host.lastError();

    const std::vector<cltest::CallRecord> calls = cltest::callLog("clGetDeviceIDs");
    // Without this check an empty log would pass, since the loop would compare nothing.
    ASSERT_FALSE(calls.empty());
    for (const cltest::CallRecord& call : calls)
        EXPECT_EQ(static_cast<cl_device_type>(call.fields.at("device_type")), CL_DEVICE_TYPE_ALL);
}

// The report touches neither the context cache nor the queue pool: it makes
// no OpenCL object and gives back every device reference it takes.
TEST_F(PlatformList, reportMakesNoOpenCLObjectAndKeepsNoReference) {
    cltest::repeatPlatformList(2);
    // With one real device D, both listed platforms give [D, D], so the report meets D four times
    // and a reference kept per listing would show in the counts.
    cltest::repeatDeviceList(2);
    ASSERT_EQ(runInfo(), 0) << host.lastError();
    EXPECT_EQ(cltest::createdObjects(), cltest::ObjectCounts{});
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
}

TEST_F(PlatformList, wavesAreMadeInTheCurrentDataFolder) {
    host.newDataFolder("root:report");
    host.setDataFolder("root:report");
    ASSERT_EQ(runInfo(), 0) << host.lastError();

    EXPECT_NE(host.wave("root:report:M_OpenCLPlatforms"), nullptr);
    EXPECT_NE(host.wave("root:report:M_OpenCLDevices0"), nullptr);
    // The root folder must stay without report waves, which the checks on the full paths above do
    // not prove.
    EXPECT_EQ(host.wave("root:M_OpenCLPlatforms"), nullptr);
    EXPECT_EQ(host.wave("root:M_OpenCLDevices0"), nullptr);
}

}  // namespace
}  // namespace info
