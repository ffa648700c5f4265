// The device report when the host refuses to make a wave, to label a row or
// to store a cell: the host's code or 1506, what was written before stays,
// and no handle of the module is left behind.
#include <gtest/gtest.h>

#include <quorhost/Errors.h>

#include "InfoLayerTest.h"

namespace info {
namespace {

using quorhost::abi::cb::kMDMakeWave;
using quorhost::abi::cb::kMDSetDimensionLabel;
using quorhost::abi::cb::kMDSetTextWavePointValue;

// Compares the state after a run of QuorCLInfo with the state just before it: live handles, bad
// disposals, OpenCL objects and the callbacks made.
class HostRefusals : public InfoLayerTest {
protected:
    void SetUp() override {
        InfoLayerTest::SetUp();
        // Both steps come after the base set-up, so handles and callbacks from loading the module
        // are not counted as the run's own.
        handlesBefore = quorhost::memory::liveHandles();
        host.clearCallbackLog();
    }

    // Refused calls are counted too, so a refusal at the nth call is expected to give n, not n -
    // 1.
    int callsOf(int number) const {
        int n = 0;
        for (const quorhost::CallbackLogEntry& e : host.callbackLog()) n += e.number == number;
        return n;
    }

    // No handle left, nothing printed, no output variable set, no OpenCL object kept.
    void expectNothingLeftOrReported() const {
        EXPECT_EQ(quorhost::memory::liveHandles(), handlesBefore);
        EXPECT_EQ(quorhost::memory::badDisposals(), 0);
        EXPECT_EQ(callsOf(quorhost::abi::cb::kZEBNotice), 0);
        EXPECT_EQ(callsOf(quorhost::abi::cb::kSetOperationNumVar), 0);
        EXPECT_EQ(callsOf(quorhost::abi::cb::kSetOperationStrVar), 0);
        EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
    }

    long handlesBefore = 0;
};

// The platform's vendor and version are stored before the first device cell. Cell number n above 2
// is therefore device row n - 3: the 4th cell is row 1, the name.
constexpr int kPlatformCells = 2;

// ---- A cell the host refuses to store ---------------------------------------------

class RefusedCell : public HostRefusals, public ::testing::WithParamInterface<int> {};

TEST_P(RefusedCell, gives1506AndStopsWithItsTemporaryHandleDisposedOf) {
    const int nth = GetParam();
    host.failCallback(kMDSetTextWavePointValue, quorhost::err::kIndexOutOfRange, nth);
    // The host's own code is not passed on for a cell; 1506 takes its place. A refused wave or
    // label gives the host's code instead.
    EXPECT_EQ(runInfo(), 1506);
    expectNothingLeftOrReported();
    EXPECT_EQ(callsOf(kMDSetTextWavePointValue), nth) << "no cell is tried after the refused one";

    Handle platforms = host.wave("M_OpenCLPlatforms");
    ASSERT_NE(platforms, nullptr);
    // Cell 1 is the vendor: empty when it is the refused one, stored when a later one is.
    EXPECT_EQ(cell(host, platforms, 0, 0) != "", nth > 1);
    if (nth > kPlatformCells) {
        Handle devices = host.wave(deviceWaveName(0));
        ASSERT_NE(devices, nullptr);
        // For the last case nth is 2 + 27 = 29, which gives row 26, the extensions. For nth 3 it
        // is row 0, which has no row above to check.
        const int refusedRow = nth - kPlatformCells - 1;
        if (refusedRow > 0) {
            EXPECT_NE(cell(host, devices, refusedRow - 1, 0), "");
        }
        EXPECT_EQ(cell(host, devices, refusedRow, 0), "");
    } else {
        // A refusal among the platform cells ends the run before the device wave is made.
        EXPECT_EQ(host.wave(deviceWaveName(0)), nullptr);
    }
}

// The platform's vendor and version, the first device's type, name and extensions.
INSTANTIATE_TEST_SUITE_P(NthCell, RefusedCell,
                         ::testing::Values(1, 2, kPlatformCells + 1, kPlatformCells + 2,
                                           kPlatformCells + kLabelledDeviceRows));

TEST_F(HostRefusals, everyCellRefusedGives1506WithoutLeavingAHandle) {
    // With no number given, the refusal is not limited to one call. The code differs from the one
    // above and the result is still 1506.
    host.failCallback(kMDSetTextWavePointValue, quorhost::err::kBadType);
    EXPECT_EQ(runInfo(), 1506);
    expectNothingLeftOrReported();
}

TEST_F(HostRefusals, everyCellIsStoredThroughItsOwnHandleAndNoneIsLeft) {
    ASSERT_EQ(runInfo(), 0) << host.lastError();
    const int devices = static_cast<int>(cltest::realDevices(platform).size());
    // One device gives 2 + 27 = 29 calls and two give 56. The row without a label is not stored.
    EXPECT_EQ(callsOf(kMDSetTextWavePointValue), kPlatformCells + kLabelledDeviceRows * devices);
    expectNothingLeftOrReported();
    // GoogleTest evaluates the streamed part only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(host.protocolFaults().empty()) << host.protocolFaults().front();
}

// ---- The memory manager refuses the temporary handle of a cell --------------------------

struct MemoryRefusalCase {
    bool allocation;  // else the resize to the text's length
    // A cell takes one allocation and one resize, so the same number also tells which cell is hit.
    int nth;          // counted over the cells
};
void PrintTo(const MemoryRefusalCase& c, std::ostream* os) {
    *os << (c.allocation ? "allocation" : "resize") << c.nth;
}

class MemoryRefusal : public HostRefusals, public ::testing::WithParamInterface<MemoryRefusalCase> {
protected:
    // The faults are set through free functions, not on the fixture's host, so they have to be
    // cleared before another test allocates.
    void TearDown() override { quorhost::memory::clearFaults(); }
};

TEST_P(MemoryRefusal, gives1506AndStopsWithoutLeavingAHandle) {
    if (GetParam().allocation) quorhost::memory::failNthAllocation(GetParam().nth);
    else quorhost::memory::failNthResize(GetParam().nth);
    EXPECT_EQ(runInfo(), 1506);
    expectNothingLeftOrReported();
    // Unlike a cell the host refuses, this one never reaches the host: with nth 4 there are three
    // calls.
    EXPECT_EQ(callsOf(kMDSetTextWavePointValue), GetParam().nth - 1);
}

INSTANTIATE_TEST_SUITE_P(NthCell, MemoryRefusal, ::testing::Values(
    // allocation, nth
    MemoryRefusalCase{true, 1}, MemoryRefusalCase{true, kPlatformCells + 2},
    MemoryRefusalCase{false, 1}, MemoryRefusalCase{false, kPlatformCells + 2}));

// ---- A wave the host refuses to make ------------------------------------------------

TEST_F(HostRefusals, refusedPlatformWaveGivesTheHostCode) {
    host.failCallback(kMDMakeWave, quorhost::err::kOutOfMemory, 1);
    EXPECT_EQ(runInfo(), quorhost::err::kOutOfMemory);
    EXPECT_EQ(host.wave("M_OpenCLPlatforms"), nullptr);
    EXPECT_EQ(host.wave(deviceWaveName(0)), nullptr);
    // Labels are set only once the wave exists, so none is tried here.
    EXPECT_EQ(callsOf(kMDSetDimensionLabel), 0);
    expectNothingLeftOrReported();
}

TEST_F(HostRefusals, refusedDeviceWaveGivesTheHostCodeAndKeepsThePlatformCells) {
    // The platform wave is made first, which makes the second call the one for the first device
    // wave.
    host.failCallback(kMDMakeWave, quorhost::err::kNameExists, 2);
    EXPECT_EQ(runInfo(), quorhost::err::kNameExists);
    Handle platforms = host.wave("M_OpenCLPlatforms");
    ASSERT_NE(platforms, nullptr);
    EXPECT_NE(cell(host, platforms, 0, 0), "");
    EXPECT_NE(cell(host, platforms, 1, 0), "");
    EXPECT_EQ(host.wave(deviceWaveName(0)), nullptr);
    EXPECT_EQ(callsOf(kMDSetTextWavePointValue), kPlatformCells);
    expectNothingLeftOrReported();
}

// ---- A row label the host refuses ------------------------------------------------------

struct RefusedLabelCase {
    int nth;           // counted over both waves: 2 platform rows, then 27 device rows
    int cellsStored;   // before the refusal
};
void PrintTo(const RefusedLabelCase& c, std::ostream* os) { *os << "label" << c.nth; }

class RefusedLabel : public HostRefusals, public ::testing::WithParamInterface<RefusedLabelCase> {};

TEST_P(RefusedLabel, givesTheHostCodeAtOnce) {
    host.failCallback(kMDSetDimensionLabel, quorhost::err::kBadName, GetParam().nth);
    EXPECT_EQ(runInfo(), quorhost::err::kBadName);
    EXPECT_EQ(callsOf(kMDSetDimensionLabel), GetParam().nth);
    EXPECT_EQ(callsOf(kMDSetTextWavePointValue), GetParam().cellsStored);
    expectNothingLeftOrReported();

    if (GetParam().nth > kPlatformCells) {
        Handle devices = host.wave(deviceWaveName(0));
        ASSERT_NE(devices, nullptr);
        const int refusedRow = GetParam().nth - kPlatformCells - 1;
        EXPECT_EQ(host.dimensionLabel(devices, 0, refusedRow), "");
        if (refusedRow > 0) {
            // The label just above the refused one stays in place; nothing is rolled back.
            EXPECT_EQ(host.dimensionLabel(devices, 0, refusedRow - 1), kDeviceRowLabels[refusedRow - 1]);
        }
    }
}

// A wave gets its labels before its first cell. A refusal at label 2 finds no cell stored, while
// one at label 3 or 29 finds the two platform cells and no device cell.
INSTANTIATE_TEST_SUITE_P(NthLabel, RefusedLabel, ::testing::Values(
    // nth, cellsStored
    RefusedLabelCase{1, 0},
    RefusedLabelCase{2, 0},
    RefusedLabelCase{kPlatformCells + 1, kPlatformCells},
    RefusedLabelCase{kPlatformCells + kLabelledDeviceRows, kPlatformCells}));

}  // namespace
}  // namespace info
