// The cell texts of a device column for the answers a device may give:
// every device type and local memory type, odd work-item size lists, large
// and edge values of each width, queries the device rejects, and texts with
// bytes that must pass unchanged or end the text.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "InfoLayerTest.h"

namespace info {
namespace {

// Row numbers of the cells in a device column, used as indices into what reportedFirstDevice
// returns. They follow the order of kDeviceRowLabels: kName is 1 and "Name" is the label at index
// 1. A row that moves in the report has to move in both places.
enum Row {
    kType = 0, kName = 1, kVersion = 2, kAvailability = 3, kHostUnifiedMemory = 4,
    kGlobalMemSize = 5, kMaxMemAlloc = 6, kLocalMemType = 7, kLocalMemSize = 8,
    kMaxConstantBufferSize = 9, kMaxComputeUnits = 10, kMaxWorkItemSizes = 11,
    kMaxWorkGroupSize = 12, kVectorWidthChar = 13, kVectorWidthShort = 14,
    kVectorWidthInt = 15, kVectorWidthLong = 16, kVectorWidthFloat = 17,
    kVectorWidthDouble = 18, kVectorWidthHalf = 19, kSupportsImages = 20,
    kImage2DMaxHeight = 21, kImage2DMaxWidth = 22, kImage3DMaxDepth = 23,
    kImage3DMaxHeight = 24, kImage3DMaxWidth = 25, kExtensions = 26,
};

using DeviceAnswers = InfoLayerTest;

// ---- Device type: equality with the whole 64-bit value -------------------------

struct TypeCase {
    cl_device_type type;
    const char* shown;
};
// Test names carry the case, not its bytes.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << "type" << c.type; }

// Changes one answer of the first real device and leaves the others as the driver gives them, so
// the checked cell depends on the value in the table.
class DeviceType : public InfoLayerTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(DeviceType, showsItsName) {
    // The answer has to be replaced before the report is asked for, since reportedFirstDevice runs
    // QuorCLInfo and then reads column 0.
    cltest::overrideDeviceType(device, GetParam().type);
    EXPECT_EQ(reportedFirstDevice()[kType], GetParam().shown);
}

// A name is expected only for a value equal to one of three types. CPU is 2 and GPU is 4, so both
// together give 6, which equals neither. The case with bit 32 set is 4294967298; cut to 32 bits it
// would be 2 and show "CPU".
INSTANTIATE_TEST_SUITE_P(Values, DeviceType, ::testing::Values(
    // type, shown
    TypeCase{CL_DEVICE_TYPE_ACCELERATOR, "Accelerator"},
    TypeCase{CL_DEVICE_TYPE_GPU, "GPU"},
    TypeCase{CL_DEVICE_TYPE_CPU, "CPU"},
    TypeCase{CL_DEVICE_TYPE_DEFAULT, "Unknown"},
    TypeCase{CL_DEVICE_TYPE_CUSTOM, "Unknown"},
    TypeCase{CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_CPU, "Unknown"},
    TypeCase{CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_DEFAULT, "Unknown"},
    TypeCase{CL_DEVICE_TYPE_CPU | CL_DEVICE_TYPE_DEFAULT, "Unknown"},
    TypeCase{(cl_device_type{1} << 32) | CL_DEVICE_TYPE_CPU, "Unknown"},
    TypeCase{0, "Unknown"}));

// ---- Local memory type ---------------------------------------------------------------

struct LocalMemCase {
    cl_device_local_mem_type type;
    const char* shown;
};
// GoogleTest finds PrintTo through the namespace of the argument's type, so it has to stay in the
// same namespace as the struct.
void PrintTo(const LocalMemCase& c, std::ostream* os) { *os << "localMemType" << c.type; }

class LocalMemType : public InfoLayerTest, public ::testing::WithParamInterface<LocalMemCase> {};

TEST_P(LocalMemType, showsItsName) {
    cltest::overrideDeviceInfo(device, CL_DEVICE_LOCAL_MEM_TYPE, GetParam().type);
    EXPECT_EQ(reportedFirstDevice()[kLocalMemType], GetParam().shown);
}

// CL_LOCAL is 1 and CL_GLOBAL is 2, so 3 is the first value past the known ones. Zero has a text
// of its own here, "None", while a device type of zero shows "Unknown".
INSTANTIATE_TEST_SUITE_P(Values, LocalMemType, ::testing::Values(
    // type, shown
    LocalMemCase{0, "None"},
    LocalMemCase{CL_LOCAL, "Local"},
    LocalMemCase{CL_GLOBAL, "Global"},
    LocalMemCase{3, "Unknown"},
    LocalMemCase{7, "Unknown"}));

// ---- Maximum work-item sizes ------------------------------------------------------------

struct WorkItemCase {
    // The length counts as much as the values: with more than three sizes the rest is not shown,
    // with fewer the report fails.
    std::vector<size_t> sizes;
    const char* shown;
};
void PrintTo(const WorkItemCase& c, std::ostream* os) {
    *os << "sizes";
    // The sizes 1024 and 64 print as "sizes_1024_64"; an empty list prints as "sizes" alone.
    for (size_t s : c.sizes) *os << "_" << s;
}

class WorkItemSizes : public InfoLayerTest, public ::testing::WithParamInterface<WorkItemCase> {};

TEST_P(WorkItemSizes, showTheFirstThree) {
    cltest::overrideMaxWorkItemSizes(device, GetParam().sizes);
    EXPECT_EQ(reportedFirstDevice()[kMaxWorkItemSizes], GetParam().shown);
}

// Longer lists show the same form of text as a list of three: of 7 to 12 only 7, 8 and 9 appear.
// Zeros are printed like other numbers. The value 4294967295 would read -1 if it were formatted as
// a signed 32-bit number.
INSTANTIATE_TEST_SUITE_P(Lists, WorkItemSizes, ::testing::Values(
    // sizes, shown
    WorkItemCase{{1024, 1024, 64}, "(1024, 1024, 64)"},
    WorkItemCase{{1, 2, 3, 4}, "(1, 2, 3)"},
    WorkItemCase{{7, 8, 9, 10, 11, 12}, "(7, 8, 9)"},
    WorkItemCase{{0, 0, 0}, "(0, 0, 0)"},
    WorkItemCase{{4294967295u, 65536, 1}, "(4294967295, 65536, 1)"}));

// Fewer than three sizes, or none because the query failed, fails the report;
// the cells written before stay, none after is written, and no handle is left.
class TooFewWorkItemSizes : public InfoLayerTest,
                            public ::testing::WithParamInterface<WorkItemCase> {};

TEST_P(TooFewWorkItemSizes, give1506) {
    cltest::overrideMaxWorkItemSizes(device, GetParam().sizes);
    // Taken after set-up and after the override, so the comparison below covers the run alone.
    const long handlesBefore = quorhost::memory::liveHandles();
    EXPECT_EQ(runInfo(), 1506);
    EXPECT_EQ(quorhost::memory::liveHandles(), handlesBefore);
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});

    Handle wave = host.wave(deviceWaveName(0));
    ASSERT_NE(wave, nullptr);
    // Cells are written from the top row down. Row 10, just above the failing one, therefore holds
    // text, while row 11 and row 12 below it are still empty.
    EXPECT_NE(cell(host, wave, kMaxComputeUnits, 0), "");
    EXPECT_EQ(cell(host, wave, kMaxWorkItemSizes, 0), "");
    EXPECT_EQ(cell(host, wave, kMaxWorkGroupSize, 0), "");
    // The return code is the only sign of the failure; the history stays empty.
    EXPECT_EQ(host.history(), "");
}

// The shown text is null because give1506 expects no text and does not read that field.
INSTANTIATE_TEST_SUITE_P(Lists, TooFewWorkItemSizes, ::testing::Values(
    // sizes, shown
    WorkItemCase{{1024, 1024}, nullptr}, WorkItemCase{{64}, nullptr}, WorkItemCase{{}, nullptr}));

// Here the query itself is rejected instead of being answered with a short list, and the code is
// the same. This row differs from the scalar and text rows, where a rejected query leaves an empty
// cell and the run still returns 0.
TEST_F(DeviceAnswers, failedWorkItemSizesQueryGives1506) {
    cltest::failDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_SIZES, CL_INVALID_VALUE);
    const long handlesBefore = quorhost::memory::liveHandles();
    EXPECT_EQ(runInfo(), 1506);
    EXPECT_EQ(quorhost::memory::liveHandles(), handlesBefore);
}

// ---- Scalar values: each row formats its own query, in full ---------------------------

struct ValueCase {
    const char* name;
    // Row and param belong together: the test replaces the answer to param and then looks at the
    // cell in row. A mismatched pair would compare a cell that the override does not touch.
    int row;
    cl_device_info param;
    // The answer as raw bytes. The table builds it from a typed value, so the type written there
    // must be the one the query returns, such as cl_ulong for memory sizes and size_t for image
    // sizes.
    std::vector<unsigned char> bytes;
    const char* shown;
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class ScalarValue : public InfoLayerTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ScalarValue, isShownInFull) {
    cltest::overrideInfo("clGetDeviceInfo", device, GetParam().param, GetParam().bytes);
    EXPECT_EQ(reportedFirstDevice()[GetParam().row], GetParam().shown);
}

using cltest::bytesOf;

// The numbers expose a format that is too narrow or has the wrong sign: 4294967297 is 2^32 + 1 and
// would read 1 if cut to 32 bits. Max Mem Alloc is expected as a signed 64-bit number, so 2^63
// shows as -9223372036854775808. The vector widths differ from one another, as do the image sizes,
// so a row fed by a neighbour's query shows the wrong number. Case matters as well: unified memory
// says "yes" or "no", image support "Yes" or "No".
INSTANTIATE_TEST_SUITE_P(Values, ScalarValue, ::testing::Values(
    // name, row, param, bytes, shown
    ValueCase{"available", kAvailability, CL_DEVICE_AVAILABLE, bytesOf(cl_bool{CL_TRUE}), "device is available"},
    ValueCase{"unavailable", kAvailability, CL_DEVICE_AVAILABLE, bytesOf(cl_bool{CL_FALSE}), "device is unavailable"},
    ValueCase{"availableAnyNonzero", kAvailability, CL_DEVICE_AVAILABLE, bytesOf(cl_bool{2}), "device is available"},
    ValueCase{"unifiedMemory", kHostUnifiedMemory, CL_DEVICE_HOST_UNIFIED_MEMORY, bytesOf(cl_bool{CL_TRUE}), "yes"},
    ValueCase{"noUnifiedMemory", kHostUnifiedMemory, CL_DEVICE_HOST_UNIFIED_MEMORY, bytesOf(cl_bool{CL_FALSE}), "no"},
    ValueCase{"images", kSupportsImages, CL_DEVICE_IMAGE_SUPPORT, bytesOf(cl_bool{CL_TRUE}), "Yes"},
    ValueCase{"noImages", kSupportsImages, CL_DEVICE_IMAGE_SUPPORT, bytesOf(cl_bool{CL_FALSE}), "No"},
    ValueCase{"globalMem2GiB", kGlobalMemSize, CL_DEVICE_GLOBAL_MEM_SIZE, bytesOf(cl_ulong{2147483648u}), "2147483648"},
    ValueCase{"globalMem4GiBPlus1", kGlobalMemSize, CL_DEVICE_GLOBAL_MEM_SIZE, bytesOf(cl_ulong{4294967297u}), "4294967297"},
    ValueCase{"maxAllocSigned", kMaxMemAlloc, CL_DEVICE_MAX_MEM_ALLOC_SIZE, bytesOf(cl_ulong{1} << 63), "-9223372036854775808"},
    ValueCase{"maxAlloc", kMaxMemAlloc, CL_DEVICE_MAX_MEM_ALLOC_SIZE, bytesOf(cl_ulong{3221225472u}), "3221225472"},
    ValueCase{"localMem", kLocalMemSize, CL_DEVICE_LOCAL_MEM_SIZE, bytesOf(cl_ulong{32768}), "32768"},
    ValueCase{"constantBuffer", kMaxConstantBufferSize, CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE, bytesOf(cl_ulong{65536}), "65536"},
    ValueCase{"computeUnitsUnsigned", kMaxComputeUnits, CL_DEVICE_MAX_COMPUTE_UNITS, bytesOf(cl_uint{4294967295u}), "4294967295"},
    ValueCase{"workGroupSize", kMaxWorkGroupSize, CL_DEVICE_MAX_WORK_GROUP_SIZE, bytesOf(size_t{4294967295u}), "4294967295"},
    ValueCase{"widthChar", kVectorWidthChar, CL_DEVICE_PREFERRED_VECTOR_WIDTH_CHAR, bytesOf(cl_uint{3}), "3"},
    ValueCase{"widthShort", kVectorWidthShort, CL_DEVICE_PREFERRED_VECTOR_WIDTH_SHORT, bytesOf(cl_uint{5}), "5"},
    ValueCase{"widthInt", kVectorWidthInt, CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT, bytesOf(cl_uint{7}), "7"},
    ValueCase{"widthLong", kVectorWidthLong, CL_DEVICE_PREFERRED_VECTOR_WIDTH_LONG, bytesOf(cl_uint{11}), "11"},
    ValueCase{"widthFloat", kVectorWidthFloat, CL_DEVICE_PREFERRED_VECTOR_WIDTH_FLOAT, bytesOf(cl_uint{13}), "13"},
    ValueCase{"widthDouble", kVectorWidthDouble, CL_DEVICE_PREFERRED_VECTOR_WIDTH_DOUBLE, bytesOf(cl_uint{17}), "17"},
    ValueCase{"widthHalf", kVectorWidthHalf, CL_DEVICE_PREFERRED_VECTOR_WIDTH_HALF, bytesOf(cl_uint{4294967295u}), "4294967295"},
    ValueCase{"image2DHeight", kImage2DMaxHeight, CL_DEVICE_IMAGE2D_MAX_HEIGHT, bytesOf(size_t{1001}), "1001"},
    ValueCase{"image2DWidth", kImage2DMaxWidth, CL_DEVICE_IMAGE2D_MAX_WIDTH, bytesOf(size_t{1002}), "1002"},
    ValueCase{"image3DDepth", kImage3DMaxDepth, CL_DEVICE_IMAGE3D_MAX_DEPTH, bytesOf(size_t{1003}), "1003"},
    ValueCase{"image3DHeight", kImage3DMaxHeight, CL_DEVICE_IMAGE3D_MAX_HEIGHT, bytesOf(size_t{1004}), "1004"},
    ValueCase{"image3DWidth", kImage3DMaxWidth, CL_DEVICE_IMAGE3D_MAX_WIDTH, bytesOf(size_t{4294967295u}), "4294967295"}));

// ---- Each scalar row: its own query, in its own width; a rejected query -------------

struct ScalarRowCase {
    int row;
    cl_device_info param;
    // Bytes the module must offer for the answer. For size_t queries it follows the build, 8 bytes
    // in a 64-bit one, so those cases use sizeof instead of a number.
    size_t width;
};
void PrintTo(const ScalarRowCase& c, std::ostream* os) { *os << "row" << c.row; }

// Serves two tests with one table: the first reads the recorded calls of a normal run, the second
// rejects the query and reads the cells.
class ScalarRow : public InfoLayerTest, public ::testing::WithParamInterface<ScalarRowCase> {};

TEST_P(ScalarRow, isAskedForInItsWidth) {
    ASSERT_EQ(runInfo(), 0) << host.lastError();
    int asked = 0;
    for (const cltest::CallRecord& call : cltest::callLog("clGetDeviceInfo")) {
        // The log also holds the queries of the other rows, so those for another param are passed
        // over.
        if (static_cast<cl_device_info>(call.fields.at("param")) != GetParam().param) continue;
        ++asked;
        EXPECT_EQ(call.fields.at("size"), static_cast<long long>(GetParam().width));
        // A null value pointer would mean a call that asks only for the length. A scalar has a
        // known size and is fetched directly.
        EXPECT_EQ(call.fields.at("value_null"), 0);
    }
    // Without this count the test would pass if the query were never made, because the loop would
    // then check nothing. One call is expected because the run covers one device.
    EXPECT_EQ(asked, 1) << "once for the one device";
}

// Every labelled cell holds text but the one of `emptyRow`.
void ExpectOnlyThisCellEmpty(const std::vector<std::string>& cells, int emptyRow) {
    // Row 27 is left out because it has no label and no expected text. If the report failed,
    // reportedFirstDevice returns 28 cells reading "<no report>", so the indices stay in range and
    // the check of the empty row fails.
    for (int row = 0; row < kLabelledDeviceRows; ++row) {
        if (row == emptyRow) {
            EXPECT_EQ(cells[row], "") << "row " << row;
        } else {
            EXPECT_NE(cells[row], "") << "row " << row;
        }
    }
}

// A rejected scalar query shows an empty cell, like a rejected text query, and
// leaves every other row as it was.
TEST_P(ScalarRow, rejectedQueryLeavesOnlyItsCellEmpty) {
    // The run must still return 0 with this query rejected, since reportedFirstDevice checks the
    // code before it reads the cells.
    cltest::failDeviceInfo(device, GetParam().param, CL_INVALID_VALUE);
    ExpectOnlyThisCellEmpty(reportedFirstDevice(), GetParam().row);
}

// Holds the 23 rows that show a single value of fixed width. The other four of the 27 labelled
// rows are the work-item sizes, a list, and the name, version and extensions, which are texts.
INSTANTIATE_TEST_SUITE_P(Rows, ScalarRow, ::testing::Values(
    // row, param, width
    ScalarRowCase{kType, CL_DEVICE_TYPE, 8},
    ScalarRowCase{kAvailability, CL_DEVICE_AVAILABLE, 4},
    ScalarRowCase{kHostUnifiedMemory, CL_DEVICE_HOST_UNIFIED_MEMORY, 4},
    ScalarRowCase{kGlobalMemSize, CL_DEVICE_GLOBAL_MEM_SIZE, 8},
    ScalarRowCase{kMaxMemAlloc, CL_DEVICE_MAX_MEM_ALLOC_SIZE, 8},
    ScalarRowCase{kLocalMemType, CL_DEVICE_LOCAL_MEM_TYPE, 4},
    ScalarRowCase{kLocalMemSize, CL_DEVICE_LOCAL_MEM_SIZE, 8},
    ScalarRowCase{kMaxConstantBufferSize, CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE, 8},
    ScalarRowCase{kMaxComputeUnits, CL_DEVICE_MAX_COMPUTE_UNITS, 4},
    ScalarRowCase{kMaxWorkGroupSize, CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof(size_t)},
    ScalarRowCase{kVectorWidthChar, CL_DEVICE_PREFERRED_VECTOR_WIDTH_CHAR, 4},
    ScalarRowCase{kVectorWidthShort, CL_DEVICE_PREFERRED_VECTOR_WIDTH_SHORT, 4},
    ScalarRowCase{kVectorWidthInt, CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT, 4},
    ScalarRowCase{kVectorWidthLong, CL_DEVICE_PREFERRED_VECTOR_WIDTH_LONG, 4},
    ScalarRowCase{kVectorWidthFloat, CL_DEVICE_PREFERRED_VECTOR_WIDTH_FLOAT, 4},
    ScalarRowCase{kVectorWidthDouble, CL_DEVICE_PREFERRED_VECTOR_WIDTH_DOUBLE, 4},
    ScalarRowCase{kVectorWidthHalf, CL_DEVICE_PREFERRED_VECTOR_WIDTH_HALF, 4},
    ScalarRowCase{kSupportsImages, CL_DEVICE_IMAGE_SUPPORT, 4},
    ScalarRowCase{kImage2DMaxHeight, CL_DEVICE_IMAGE2D_MAX_HEIGHT, sizeof(size_t)},
    ScalarRowCase{kImage2DMaxWidth, CL_DEVICE_IMAGE2D_MAX_WIDTH, sizeof(size_t)},
    ScalarRowCase{kImage3DMaxDepth, CL_DEVICE_IMAGE3D_MAX_DEPTH, sizeof(size_t)},
    ScalarRowCase{kImage3DMaxHeight, CL_DEVICE_IMAGE3D_MAX_HEIGHT, sizeof(size_t)},
    ScalarRowCase{kImage3DMaxWidth, CL_DEVICE_IMAGE3D_MAX_WIDTH, sizeof(size_t)}));

// ---- Texts --------------------------------------------------------------------------

struct TextCase {
    const char* name;
    int row;
    cl_device_info param;
    // A std::string because it can hold zero bytes in the middle, which a plain C string cannot.
    std::string answer;  // as the device returns it, before its terminating zero
    const char* shown;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class DeviceText : public InfoLayerTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(DeviceText, isStoredUpToItsFirstZeroByteAndOtherwiseUnchanged) {
    cltest::overrideInfo("clGetDeviceInfo", device, GetParam().param, cltest::bytesOf(GetParam().answer));
    // Comparing a std::string with a C string takes the whole length into account. A cell that
    // kept all 7 bytes of "abc\0def" would not equal "abc", so bytes left behind the zero are
    // noticed.
    EXPECT_EQ(reportedFirstDevice()[GetParam().row], GetParam().shown);
}

// Answers with a zero byte are built with an explicit length, because a bare literal would end at
// the zero: "cl_a cl_b\0cl_c" has 14 bytes, of which 9 are shown. The high bytes are a valid UTF-8
// pair, C3 A9, and a lone E9, which is not valid UTF-8; a conversion or check of the encoding
// would change them. Blanks and line ends at either end must not be trimmed.
INSTANTIATE_TEST_SUITE_P(Texts, DeviceText, ::testing::Values(
    // name, row, param, answer, shown
    TextCase{"nameWithZeroByte", kName, CL_DEVICE_NAME, std::string("abc\0def", 7), "abc"},
    TextCase{"nameStartingWithZeroByte", kName, CL_DEVICE_NAME, std::string("\0abc", 4), ""},
    TextCase{"emptyName", kName, CL_DEVICE_NAME, "", ""},
    TextCase{"versionWithBlanksAndLineEnds", kVersion, CL_DEVICE_VERSION, "  OpenCL 1.2\r\nx\t ", "  OpenCL 1.2\r\nx\t "},
    TextCase{"versionWithHighBytes", kVersion, CL_DEVICE_VERSION, "\xC3\xA9t\xE9", "\xC3\xA9t\xE9"},
    TextCase{"extensionsWithZeroByte", kExtensions, CL_DEVICE_EXTENSIONS, std::string("cl_a cl_b\0cl_c", 14), "cl_a cl_b"}));

// Has no expected text, unlike TextCase: the cell has to be empty for each of these rows.
struct RejectedTextCase {
    int row;
    cl_device_info param;
};
void PrintTo(const RejectedTextCase& c, std::ostream* os) { *os << "row" << c.row; }

class RejectedTextQuery : public InfoLayerTest,
                          public ::testing::WithParamInterface<RejectedTextCase> {};

// Applies the check of the rejected scalar rows to the three text rows, so both kinds of query
// keep the same rule: an empty cell, the rest filled and a return code of 0.
TEST_P(RejectedTextQuery, leavesOnlyItsCellEmpty) {
    cltest::failDeviceInfo(device, GetParam().param, CL_INVALID_VALUE);
    ExpectOnlyThisCellEmpty(reportedFirstDevice(), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Rows, RejectedTextQuery, ::testing::Values(
    // row, param
    RejectedTextCase{kName, CL_DEVICE_NAME},
    RejectedTextCase{kVersion, CL_DEVICE_VERSION},
    RejectedTextCase{kExtensions, CL_DEVICE_EXTENSIONS}));

TEST_F(DeviceAnswers, platformTextsAreStoredUpToTheirFirstZeroByte) {
    // The length 13 is 6 bytes of "vendor", the zero and 6 bytes of "hidden". Only the first 6 may
    // reach the cell.
    cltest::overrideInfo("clGetPlatformInfo", platform, CL_PLATFORM_VENDOR,
                         cltest::bytesOf(std::string("vendor\0hidden", 13)));
    cltest::overrideInfo("clGetPlatformInfo", platform, CL_PLATFORM_VERSION, cltest::bytesOf("OpenCL 9.9 x"));
    ASSERT_EQ(runInfo(), 0) << host.lastError();
    // Row 0 of this wave is the vendor and row 1 the version; column 0 belongs to the first
    // platform, the one whose answers were replaced.
    Handle wave = host.wave("M_OpenCLPlatforms");
    EXPECT_EQ(cell(host, wave, 0, 0), "vendor");
    EXPECT_EQ(cell(host, wave, 1, 0), "OpenCL 9.9 x");
}

TEST_F(DeviceAnswers, rejectedPlatformTextsLeaveEmptyCells) {
    cltest::failInfo("clGetPlatformInfo", platform, CL_PLATFORM_VENDOR, CL_INVALID_VALUE);
    cltest::failInfo("clGetPlatformInfo", platform, CL_PLATFORM_VERSION, CL_INVALID_VALUE);
    // Rejecting both platform texts does not fail the run, just as a rejected device text does
    // not.
    ASSERT_EQ(runInfo(), 0) << host.lastError();
    Handle wave = host.wave("M_OpenCLPlatforms");
    EXPECT_EQ(cell(host, wave, 0, 0), "");
    EXPECT_EQ(cell(host, wave, 1, 0), "");
    // A name in the device wave shows that the run went on to the devices after the two empty
    // platform cells.
    EXPECT_NE(cell(host, host.wave(deviceWaveName(0)), kName, 0), "");
}

}  // namespace
}  // namespace info
