// The device report of the machine's real OpenCL platforms, checked against
// what the clinfo program says about the same platforms and devices.
#include <gtest/gtest.h>
#include <quorhost/HostServices.h>

#include <CL/cl.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ClinfoReport.h"
#include "ReportWaves.h"
#include "support/ModuleTest.h"

namespace info {
namespace {

// Serves the rows where both programs print the same text, so that each table entry has a function
// and the comparison needs no null check.
std::string Same(const std::string& value) { return value; }

// The whole text must match. A value that names two types at once, or one not listed here, gives
// "Unknown".
std::string TypeName(const std::string& value) {
    if (value == "CL_DEVICE_TYPE_ACCELERATOR") return "Accelerator";
    if (value == "CL_DEVICE_TYPE_GPU") return "GPU";
    if (value == "CL_DEVICE_TYPE_CPU") return "CPU";
    return "Unknown";
}

// Any text other than "CL_TRUE", an empty one included, counts as unavailable.
std::string Availability(const std::string& value) {
    return value == "CL_TRUE" ? "device is available" : "device is unavailable";
}
// Two spellings are needed because the report writes "yes" or "no" for unified memory (row 4) but
// "Yes" or "No" for image support (row 20).
std::string LowerYesNo(const std::string& value) { return value == "CL_TRUE" ? "yes" : "no"; }
std::string UpperYesNo(const std::string& value) { return value == "CL_TRUE" ? "Yes" : "No"; }

std::string LocalMemTypeName(const std::string& value) {
    if (value == "CL_NONE") return "None";
    if (value == "CL_LOCAL") return "Local";
    if (value == "CL_GLOBAL") return "Global";
    return "Unknown";
}

// clinfo prints "4096 4096 4096"; the report shows the first three in parentheses.
std::string WorkItemSizes(const std::string& value) {
    // Reading by words ignores the width of the gaps. A fourth size is dropped, and a missing one
    // stays empty: "8 8" gives "(8, 8, )".
    std::istringstream in(value);
    std::string a, b, c;
    in >> a >> b >> c;
    return "(" + a + ", " + b + ", " + c + ")";
}

// Wine's opencl.dll hands on the extension list with one blank between the
// names where the driver may put several; the names and their order stay.
#ifdef _WIN32
constexpr bool kExtensionBlanksRewritten = true;
#else
// While this is false, the extension cell is also compared with the driver's own text, blanks
// included.
constexpr bool kExtensionBlanksRewritten = false;
#endif
// Must stay equal to the row of CL_DEVICE_EXTENSIONS in kClinfoRows, because
// everyDeviceCellAgreesWithClinfo picks its special comparison by this number.
constexpr int kExtensionsRow = 26;

// The extension text as the driver returns it, asked directly: clinfo drops
// blanks at its ends (Intel's CPU runtime starts it with one), the module
// reports the text unchanged.
std::string DriverExtensions(std::size_t platform, std::size_t device) {
    // Each list is asked for twice, first for its length and then for its entries, and count is
    // reused for platforms and devices. The indexes are positions in these lists, so they must
    // follow the same order as the clinfo report; at() throws for an index past the end.
    cl_uint count = 0;
    clGetPlatformIDs(0, nullptr, &count);
    std::vector<cl_platform_id> platforms(count);
    clGetPlatformIDs(count, platforms.data(), nullptr);
    clGetDeviceIDs(platforms.at(platform), CL_DEVICE_TYPE_ALL, 0, nullptr, &count);
    std::vector<cl_device_id> devices(count);
    clGetDeviceIDs(platforms.at(platform), CL_DEVICE_TYPE_ALL, count, devices.data(), nullptr);
    std::size_t size = 0;
    clGetDeviceInfo(devices.at(device), CL_DEVICE_EXTENSIONS, 0, nullptr, &size);
    std::string text(size, '\0');
    clGetDeviceInfo(devices.at(device), CL_DEVICE_EXTENSIONS, size, text.data(), nullptr);
    // The size that OpenCL returns includes the closing zero byte, which must not become part of
    // the string: "a b" arrives as four characters and is cut to three.
    return text.substr(0, text.find('\0'));
}

// Splits at any run of blanks and joins the names with one, so "  a   b " becomes "a b". Names,
// order and repeated names are kept.
std::string SingleBlanks(const std::string& value) {
    std::istringstream in(value);
    std::string out;
    for (std::string name; in >> name;) out += (out.empty() ? "" : " ") + name;
    return out;
}

// Ties one row of a device wave to the clinfo property that holds the same fact, with the function
// that turns clinfo's text into the report's wording.
struct ClinfoRow {
    int row;
    const char* property;
    std::string (*expected)(const std::string& clinfoValue);
};

// The row numbers index the device wave directly, so moving a row in the report means changing the
// number here as well as the matching label.
const ClinfoRow kClinfoRows[] = {
    // row, property, expected
    {0, "CL_DEVICE_TYPE", TypeName},
    {1, "CL_DEVICE_NAME", Same},
    {2, "CL_DEVICE_VERSION", Same},
    {3, "CL_DEVICE_AVAILABLE", Availability},
    {4, "CL_DEVICE_HOST_UNIFIED_MEMORY", LowerYesNo},
    {5, "CL_DEVICE_GLOBAL_MEM_SIZE", Same},
    {6, "CL_DEVICE_MAX_MEM_ALLOC_SIZE", Same},
    {7, "CL_DEVICE_LOCAL_MEM_TYPE", LocalMemTypeName},
    {8, "CL_DEVICE_LOCAL_MEM_SIZE", Same},
    {9, "CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE", Same},
    {10, "CL_DEVICE_MAX_COMPUTE_UNITS", Same},
    {11, "CL_DEVICE_MAX_WORK_ITEM_SIZES", WorkItemSizes},
    {12, "CL_DEVICE_MAX_WORK_GROUP_SIZE", Same},
    {13, "CL_DEVICE_PREFERRED_VECTOR_WIDTH_CHAR", Same},
    {14, "CL_DEVICE_PREFERRED_VECTOR_WIDTH_SHORT", Same},
    {15, "CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT", Same},
    {16, "CL_DEVICE_PREFERRED_VECTOR_WIDTH_LONG", Same},
    {17, "CL_DEVICE_PREFERRED_VECTOR_WIDTH_FLOAT", Same},
    {18, "CL_DEVICE_PREFERRED_VECTOR_WIDTH_DOUBLE", Same},
    {19, "CL_DEVICE_PREFERRED_VECTOR_WIDTH_HALF", Same},
    {20, "CL_DEVICE_IMAGE_SUPPORT", UpperYesNo},
    {21, "CL_DEVICE_IMAGE2D_MAX_HEIGHT", Same},
    {22, "CL_DEVICE_IMAGE2D_MAX_WIDTH", Same},
    {23, "CL_DEVICE_IMAGE3D_MAX_DEPTH", Same},
    {24, "CL_DEVICE_IMAGE3D_MAX_HEIGHT", Same},
    {25, "CL_DEVICE_IMAGE3D_MAX_WIDTH", Same},
    {26, "CL_DEVICE_EXTENSIONS", Same},
};
// Rows 0 to 26 make 27 entries, one per labelled row. Adding a label without a comparison, or the
// reverse, stops the build. The unlabelled last row is checked in a separate test.
static_assert(sizeof kClinfoRows / sizeof kClinfoRows[0] == kLabelledDeviceRows);

// Runs clinfo and then the report before each test, so the tests only compare the finished waves
// with the parsed properties.
class Report : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so this one has to
        // stop by itself.
        if (HasFatalFailure()) return;
        clinfo = RunClinfo();
        ASSERT_EQ(clinfo.error, "");
        // Taken just before the run, so handles that already exist are not counted against the
        // report.
        liveHandlesBefore = quorhost::memory::liveHandles();
        ASSERT_EQ(run("QuorCLInfo"), 0) << host.lastError();
    }

    // The wave is looked up at each call and may be null, so tests assert the handle before they
    // read cells.
    Handle platformWave() const { return host.wave("M_OpenCLPlatforms"); }
    Handle deviceWave(int platform) const { return host.wave(deviceWaveName(platform)); }

    ClinfoReport clinfo;
    long liveHandlesBefore = 0;
};

TEST_F(Report, leavesNoHandleHistoryOrProtocolFault) {
    EXPECT_EQ(quorhost::memory::liveHandles(), liveHandlesBefore);
    EXPECT_EQ(quorhost::memory::badDisposals(), 0);
    EXPECT_EQ(host.history(), "");
    // The text after << is evaluated only when the check fails, and then the list has a first
    // element, so front() is never called on an empty list.
    EXPECT_TRUE(host.protocolFaults().empty()) << host.protocolFaults().front();
}

TEST_F(Report, platformWaveHasVendorAndVersionOfEachPlatform) {
    Handle wave = platformWave();
    ASSERT_NE(wave, nullptr);
    const quorhost::WaveInfo info = host.waveInfo(wave);
    EXPECT_EQ(info.type, quorhost::abi::type::kText);
    EXPECT_EQ(info.path, "root:M_OpenCLPlatforms");
    // This has to be an ASSERT, because the loop below reads one column per clinfo platform and
    // would otherwise go past the wave.
    ASSERT_EQ(info.dims, (std::vector<QIndex>{2, static_cast<QIndex>(clinfo.platforms.size())}));
    EXPECT_EQ(rowLabels(host, wave), (std::vector<std::string>{"Vendor", "Version"}));
    for (std::size_t i = 0; i < clinfo.platforms.size(); ++i) {
        SCOPED_TRACE("platform " + std::to_string(i));
        const ClinfoProperties& platform = clinfo.platforms[i].properties;
        // at() throws when clinfo lacks the property, so a missing value fails the test instead of
        // being compared as empty text.
        EXPECT_EQ(cell(host, wave, 0, i), platform.at("CL_PLATFORM_VENDOR"));
        EXPECT_EQ(cell(host, wave, 1, i), platform.at("CL_PLATFORM_VERSION"));
    }
}

TEST_F(Report, deviceWaveOfEachPlatformHas28RowsAndOneColumnPerDevice) {
    for (std::size_t i = 0; i < clinfo.platforms.size(); ++i) {
        SCOPED_TRACE("platform " + std::to_string(i));
        Handle wave = deviceWave(static_cast<int>(i));
        ASSERT_NE(wave, nullptr);
        const quorhost::WaveInfo info = host.waveInfo(wave);
        EXPECT_EQ(info.type, quorhost::abi::type::kText);
        const QIndex devices = static_cast<QIndex>(clinfo.platforms[i].devices.size());
        // A platform without devices gets a one-dimensional wave, so the shape expected in the
        // next check needs at least one device.
        ASSERT_GT(devices, 0);
        ASSERT_EQ(info.dims, (std::vector<QIndex>{kDeviceWaveRows, devices}));

        std::vector<std::string> expectedLabels(kDeviceRowLabels, kDeviceRowLabels + kLabelledDeviceRows);
        expectedLabels.push_back("");
        EXPECT_EQ(rowLabels(host, wave), expectedLabels);
        for (QIndex j = 0; j < devices; ++j)
            EXPECT_EQ(cell(host, wave, kDeviceWaveRows - 1, j), "") << "device " << j;
    }
    // The index one past the last platform must have no wave. With two platforms, waves 0 and 1
    // exist and 2 does not.
    EXPECT_EQ(deviceWave(static_cast<int>(clinfo.platforms.size())), nullptr);
}

// A run that chose PoCL's devices (POCL_DEVICES="pthread basic") reports one
// column for each, so the cell-by-cell comparison with clinfo covers them all.
TEST_F(Report, showsEveryDeviceTheRunChose) {
    const char* chosen = std::getenv("POCL_DEVICES");
    if (chosen == nullptr) GTEST_SKIP() << "POCL_DEVICES not set";
    std::istringstream names(chosen);
    QIndex count = 0;
    // Counts words, so "pthread basic" gives 2 and repeated names count each time.
    for (std::string name; names >> name;) ++count;
    ASSERT_FALSE(clinfo.platforms.empty());
    // The chosen devices are looked for under platform 0, so PoCL has to be the first platform
    // listed.
    EXPECT_EQ(static_cast<QIndex>(clinfo.platforms[0].devices.size()), count);
    EXPECT_EQ(columnCount(host, deviceWave(0)), count);
}

TEST_F(Report, everyDeviceCellAgreesWithClinfo) {
    for (std::size_t i = 0; i < clinfo.platforms.size(); ++i) {
        Handle wave = deviceWave(static_cast<int>(i));
        ASSERT_NE(wave, nullptr);
        const auto& devices = clinfo.platforms[i].devices;
        // Checked before the loop so that column j exists for each device clinfo shows.
        ASSERT_EQ(columnCount(host, wave), static_cast<QIndex>(devices.size()));
        for (std::size_t j = 0; j < devices.size(); ++j) {
            for (const ClinfoRow& r : kClinfoRows) {
                SCOPED_TRACE("platform " + std::to_string(i) + ", device " + std::to_string(j) +
                             ", row " + std::to_string(r.row) + " " + r.property);
                // find() instead of at() lets a missing property fail with a message, under the
                // trace that names the platform, device and row.
                auto found = devices[j].find(r.property);
                ASSERT_NE(found, devices[j].end()) << "clinfo does not show it";
                std::string shown = cell(host, wave, r.row, j);
                std::string expected = r.expected(found->second);
                if (r.row == kExtensionsRow) {
                    // The exact text is compared with the driver's, since clinfo trims the ends.
                    // Both sides are then reduced to single blanks for the comparison with clinfo.
                    if (!kExtensionBlanksRewritten) EXPECT_EQ(shown, DriverExtensions(i, j));
                    shown = SingleBlanks(shown);
                    expected = SingleBlanks(expected);
                }
                EXPECT_EQ(shown, expected);
            }
        }
    }
}

}  // namespace
}  // namespace info
