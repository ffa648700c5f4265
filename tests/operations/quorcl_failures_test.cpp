// Every outcome of QuorCL as one table: each case takes a record that would run
// a kernel, changes what it needs, and checks the result, the text printed and
// V_Flag (untouched, or set to the OpenCL code). Records are filled by hand so
// that null handles and unusual numbers can be given.
#include "KernelTest.h"
#include "QuorCLRecord.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>

namespace ops {
namespace {

// The table expects 0 or a negative OpenCL code wherever V_Flag is written, so this positive
// number cannot be confused with a result. A new row must not expect it as a written value.
constexpr double kUntouched = 12345;  // V_Flag before every case
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// It takes one global float buffer, which matches the single data wave of the starting record. The
// table checks no wave contents, so the doubling itself is not verified here.
const char kDoubler[] = "kernel void k(global float* a) { a[get_global_id(0)] *= 2.0f; }\n";
// Printed text is compared whole, including the closing \r. The operation ends its lines that way,
// and build_error_prints_log_first shows the \n of a build log arriving as \r too.
const char kDevAndDtyp[] = "Only one of the /DEV or /DTYP flags may be specified\r";
const char kNoGlobalSize[] = "A global size must be specified (/GSZE flag)\r";
const char kNotOnePoint[] =
    "Size of __shared memory must be specified in a numeric, non-complex wave with a single point\r";
// This names point 0 because most /MFLG rows give a single word. The row whose second word is bad
// spells out its own text with point 1.
const char kFlagOutOfRange[] = "Memory flag at point 0 of the /MFLG wave must be a number from 0 to 2147483647\r";

const char kBothSources[] = "/SRCT and /SRCB were both given: give the source text or the binary, not both\r";
const char kEmptyBinary[] =
    "The /SRCB wave \"bin\" holds no bytes: give it a binary that QuorCLCompile made\r";

// The line of a platform index past the machine's list ({count} is the
// number of platforms, {platforms} the same with its noun).
std::string NoSuchPlatform(const std::string& index) {
    return "There is no OpenCL platform " + index +
           ": /PLTM counts from 0, and this machine has {platforms} (QuorCLInfo lists them)\r";
}
const char kKernelNames[] = "The program has no kernel \"nosuch\"; its kernel: k\r";
// The work-size line with the limits that the cases make the layer answer.
std::string WorkSizes(const std::string& sizes, const std::string& broken) {
    return "Global size {4, 1, 1}, work-group size " + sizes + ": " + broken +
           " (the kernel takes at most 64 work items a group, the device at most {64, 32, 16} a "
           "dimension)\r";
}
void AnswerWorkSizeLimits() {
    cltest::overrideInfo("clGetKernelWorkGroupInfo", nullptr, CL_KERNEL_WORK_GROUP_SIZE,
                         cltest::bytesOf(std::size_t{64}));
    cltest::overrideInfo("clGetDeviceInfo", nullptr, CL_DEVICE_MAX_WORK_ITEM_SIZES,
                         cltest::bytesOf(std::vector<std::size_t>{64, 32, 16}));
}

// Fills in what an expected text leaves to the machine: {count} and
// {platforms}, the platforms, and {width}, the bits of a size.
std::string OnThisMachine(std::string text) {
    const std::size_t count = cltest::realPlatforms().size();
    const std::pair<std::string, std::string> parts[] = {
        {"{count}", std::to_string(count)},
        {"{platforms}", std::to_string(count) + (count == 1 ? " platform" : " platforms")},
        {"{width}", std::to_string(std::numeric_limits<std::size_t>::digits)}};
    for (const auto& [mark, value] : parts)
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), value);
    return text;
}

// Host codes a test makes the host answer with, so that passing them on shows.
constexpr int kDimensionsRefused = 4321;
constexpr int kPointRefused = 4322;
constexpr int kNameRefused = 4323;
// A wave with another layout marker is reached through the callbacks only.
constexpr int16_t kCallbackMarker = 2;

// Declared ahead because the two types need each other: an edit takes a reference to the fixture,
// while the fixture's base is parameterised on FailureCase.
class QuorCLFailures;

// One row of the table. The expected result and V_Flag are separate because they can disagree:
// with /Z an OpenCL failure returns 0, yet the text is still printed and V_Flag still holds the
// negative code.
struct FailureCase {
    const char* name;
    // Building the table only stores this function. It runs inside the row's own test, after wave
    // a and the runnable record exist and before the operation starts, so waves, failing calls and
    // platform counts belong to that test alone.
    std::function<void(QuorCLFailures&, QuorCLRecord&)> edit;
    int result;
    std::string printed;
    // An empty optional is needed because 0 is a real expectation: a successful run writes 0 to
    // V_Flag, which is not the same as leaving it alone.
    std::optional<double> vFlag;  // std::nullopt: untouched
    // Oclgrind's answer where it differs: result, printed text, V_Flag.
    std::optional<std::tuple<int, std::string, std::optional<double>>> onOclgrind = std::nullopt;
};

// GoogleTest finds this overload by argument type and shows the row's name in its messages.
// Without it the struct would be dumped as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// The lambdas in Cases() are not members, so these public functions give them the same host the
// test body uses. A wave made through them is therefore visible to the record that the test runs.
class QuorCLFailures : public KernelTest, public ::testing::WithParamInterface<FailureCase> {
public:
    // Imaginary parts go with a type that has the wt::kComplex bit, as in srcb_complex_bytes; real
    // rows leave them empty.
    Handle numeric(const std::string& name, int type, const Values& values, const Values& imaginary = {}) {
        return makeWaveWith(name, type, values, imaginary);
    }
    // For rows where the shape or kind of the wave matters and its values do not: no points, two
    // dimensions, text, unusual kinds. With marker 1 the record is read directly. Pass
    // kCallbackMarker when a row makes a callback fail, or the failure would not be met.
    Handle shaped(const std::string& name, int type, const std::vector<QIndex>& dims,
                  int16_t marker = 1) {
        return host.makeWave(name, type, dims, marker);
    }
    quorhost::Host& theHost() { return host; }
    // A row may list this wave twice, or put it ahead of a bad one, so that the fault sits at the
    // second position and the first is known to pass.
    Handle data() { return wave("a"); }
};

TEST_P(QuorCLFailures, resultPrintedTextAndVFlag) {
    const FailureCase& c = GetParam();
    makeWaveWith("a", wt::kFloat32, Values{1, 2, 3, 4});
    QuorCLRecord record(host);
    record.sourceText(kDoubler).kernelName("k").globalSize(4, 1, 1).dataWaves({wave("a")});
    c.edit(*this, record);
    host.setOutputNumber("V_Flag", kUntouched);

    auto [result, text, flag] = std::make_tuple(c.result, c.printed, c.vFlag);
    if (c.onOclgrind && OnOclgrind()) std::tie(result, text, flag) = *c.onOclgrind;
    EXPECT_EQ(record.run(), result);
    EXPECT_EQ(printed(), OnThisMachine(text));
    EXPECT_EQ(vFlag(), flag.value_or(kUntouched));
    EXPECT_EQ(host.protocolFaults(), std::vector<std::string>{});
}

using R = QuorCLRecord;
using F = QuorCLFailures;

// For rows that run the starting record as it is.
void None(F&, R&) {}

// The cast to unsigned char is required because tolower is undefined for negative values other
// than EOF, and plain char may be signed.
std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<FailureCase> Cases() {
    const std::optional<double> untouched;
    return {
        // name, edit, result, printed, vFlag
        // /PLTM, /DEV, /DTYP
        {"platform_negative", [](F&, R& r) { r.platform(-1); }, 51, "", untouched},
        {"platform_minus_0_1_before_rounding", [](F&, R& r) { r.platform(-0.1); }, 51, "", untouched},
        {"dev_with_dtyp", [](F&, R& r) { r.device(0).deviceType("CPU"); }, 3, kDevAndDtyp, untouched},
        {"dev_with_dtyp_dev_negative", [](F&, R& r) { r.device(-1).deviceType("CPU"); }, 3, kDevAndDtyp, untouched},
        {"dev_negative", [](F&, R& r) { r.device(-1); }, 51, "", untouched},
        {"dtyp_null", [](F&, R& r) { r.deviceType(std::nullopt); }, 185, "", untouched},
        {"dtyp_not_a_type", [](F&, R& r) { r.deviceType("FPGA"); }, 1506, "Unknown device type string\r", untouched},
        {"dtyp_bad_platform",
         [](F&, R& r) { r.platform(double(cltest::realPlatforms().size())).deviceType("CPU"); }, 1506,
         "Invalid OpenCL platform index\r", untouched},
        {"dtyp_no_device_of_type", [](F&, R& r) { r.deviceType(AbsentDeviceTypeName()); }, 1506,
         "No device of requested type available\r", untouched},
        {"dtyp_opencl_failure_ignores_quiet",
         [](F&, R& r) {
             cltest::failCall("clGetPlatformIDs", 1, CL_OUT_OF_HOST_MEMORY);
             r.deviceType("CPU").quiet();
         },
         10002, "OpenCL error code -6\r", -6},
        // Oclgrind's one device has every type bit (CPU, GPU, accelerator,
        // default), and a name selects a device of exactly that type: there
        // the name is "cpu", which selects none.
        {"dtyp_lower_case_runs",
         [](F&, R& r) {
             const std::string own = CaseDeviceTypeName();
             r.deviceType(LowerCase(own.empty() ? "CPU" : own));
         },
         0, "", 0,
         std::make_tuple(1506, "No device of requested type available\r", untouched)},
        // /SRCT, /SRCB
        {"srct_null", [](F&, R& r) { r.sourceText(std::nullopt); }, 185, "", untouched},
        {"srcb_null", [](F&, R& r) { r.sourceBinary(nullptr); }, 330, "", untouched},
        {"srct_and_srcb", [](F& f, R& r) { r.sourceBinary(f.numeric("bin", wt::kInt8, {1, 2})); }, 1506,
         kBothSources, untouched},
        {"srct_and_srcb_quiet", [](F& f, R& r) { r.sourceBinary(f.numeric("bin", wt::kInt8, {1, 2})).quiet(); },
         1506, "", untouched},
        {"srcb_unsigned_bytes",
         [](F& f, R& r) { r.without("SRCT").sourceBinary(f.numeric("bin", wt::kUInt8, {1, 2})); }, 16, "", untouched},
        {"srcb_float",
         [](F& f, R& r) { r.without("SRCT").sourceBinary(f.numeric("bin", wt::kFloat32, {1, 2})); }, 16, "", untouched},
        {"srcb_complex_bytes",
         [](F& f, R& r) { r.without("SRCT").sourceBinary(f.numeric("bin", wt::kInt8 | wt::kComplex, {1}, {2})); },
         16, "", untouched},
        {"srcb_dimensions_unreadable",
         [](F& f, R& r) {
             r.without("SRCT").sourceBinary(f.shaped("bin", wt::kInt8, {4}, kCallbackMarker));
             f.theHost().failCallback(quorhost::abi::cb::kMDGetWaveDimensions, kDimensionsRefused);
         },
         kDimensionsRefused, "", untouched},
        {"srcb_two_dimensions",
         [](F& f, R& r) { r.without("SRCT").sourceBinary(f.shaped("bin", wt::kInt8, {4, 2})); }, 444, "", untouched},
        // The direct read of an empty wave's record finds no dimension at all,
        // through the callbacks it is one dimension of 0 points: both are the
        // empty binary.
        {"srcb_no_points_direct",
         [](F& f, R& r) { r.without("SRCT").sourceBinary(f.shaped("bin", wt::kInt8, {0})); }, 1506, kEmptyBinary,
         untouched},
        {"srcb_no_points_callbacks",
         [](F& f, R& r) { r.without("SRCT").sourceBinary(f.shaped("bin", wt::kInt8, {0}, kCallbackMarker)); },
         1506, kEmptyBinary, untouched},
        {"srcb_no_points_quiet",
         [](F& f, R& r) { r.without("SRCT").sourceBinary(f.shaped("bin", wt::kInt8, {0})).quiet(); }, 1506, "",
         untouched},
        // A host that does not tell the wave's name: the line leaves it out.
        {"srcb_no_points_name_refused",
         [](F& f, R& r) {
             r.without("SRCT").sourceBinary(f.shaped("bin", wt::kInt8, {0}));
             f.theHost().failCallback(quorhost::abi::cb::kWaveName, kNameRefused);
         },
         1506, "The /SRCB wave holds no bytes: give it a binary that QuorCLCompile made\r", untouched},
        {"srcb_not_a_binary",
         [](F& f, R& r) { r.without("SRCT").sourceBinary(f.numeric("bin", wt::kInt8, {1, 2, 3, 4, 5, 6, 7, 8})); },
         10002, "OpenCL error code -42\r", -42},
        {"no_source", [](F&, R& r) { r.without("SRCT"); }, 1566, "", untouched},
        {"no_source_before_kern", [](F&, R& r) { r.without("SRCT").without("KERN"); }, 1566, "", untouched},
        // /KERN, /GSZE, /WGRP
        {"kern_absent", [](F&, R& r) { r.without("KERN"); }, 1566, "", untouched},
        {"kern_null", [](F&, R& r) { r.kernelName(std::nullopt); }, 185, "", untouched},
        {"gsze_absent", [](F&, R& r) { r.without("GSZE"); }, 3, kNoGlobalSize, untouched},
        {"gsze_first_negative", [](F&, R& r) { r.globalSize(-1, 1, 1); }, 51, "", untouched},
        {"gsze_last_negative", [](F&, R& r) { r.globalSize(4, 1, -0.2); }, 51, "", untouched},
        {"gsze_1e300", [](F&, R& r) { r.globalSize(1e300, 1, 1); }, 10002,
         "OpenCL error code -63\rThe global size {1e+300, 1, 1} is beyond this machine's address width: each "
         "size must be below 2^{width}\r",
         -63},
        {"gsze_NaN_quiet", [](F&, R& r) { r.globalSize(4, 1, kNaN).quiet(); }, 0,
         "OpenCL error code -63\rThe global size {4, 1, NaN} is beyond this machine's address width: each size "
         "must be below 2^{width}\r",
         -63},
        {"wgrp_negative", [](F&, R& r) { r.workGroup(1, -1, 1); }, 51, "", untouched},
        // A size beyond size_t saturates: the driver refuses it.
        {"wgrp_1e300",
         [](F&, R& r) {
             AnswerWorkSizeLimits();
             r.workGroup(1e300, 1, 1);
         },
         10002,
         "OpenCL error code -54\r" +
             WorkSizes("{" + std::to_string(std::numeric_limits<std::size_t>::max()) + ", 1, 1}",
                       "the work-group size " + std::to_string(std::numeric_limits<std::size_t>::max()) +
                           " of dimension 0 is more than the device's 64 for it"),
         -54},
        {"wgrp_not_dividing",
         [](F&, R& r) {
             AnswerWorkSizeLimits();
             r.workGroup(3, 1, 1);
         },
         10002, "OpenCL error code -54\r" + WorkSizes("{3, 1, 1}", "the work-group size 3 does not divide the global size 4 of dimension 0"),
         -54},
        {"wgrp_NaN",
         [](F&, R& r) {
             AnswerWorkSizeLimits();
             r.workGroup(1, kNaN, 1);
         },
         10002,
         "OpenCL error code -54\r" +
             WorkSizes("{1, " + std::to_string(std::numeric_limits<std::size_t>::max()) + ", 1}",
                       "the work-group size " + std::to_string(std::numeric_limits<std::size_t>::max()) +
                           " of dimension 1 is more than the device's 32 for it"),
         -54},
        {"wgrp_zero_quiet", [](F&, R& r) { r.workGroup(0.49, 1, 1).quiet(); }, 0,
         "OpenCL error code -54\rThe work-group size {0, 1, 1} has a 0 in dimension 0: each work-group size must "
         "be at least 1\r",
         -54},
        // /MFLG
        {"mflg_null", [](F&, R& r) { r.memoryFlags(nullptr); }, 330, "", untouched},
        {"mflg_complex", [](F& f, R& r) { r.memoryFlags(f.numeric("flags", wt::kInt32 | wt::kComplex, {0}, {0})); },
         721, "", untouched},
        {"mflg_dimensions_unreadable",
         [](F& f, R& r) {
             r.memoryFlags(f.shaped("flags", wt::kInt32, {1}, kCallbackMarker));
             f.theHost().failCallback(quorhost::abi::cb::kMDGetWaveDimensions, kDimensionsRefused);
         },
         kDimensionsRefused, "", untouched},
        {"mflg_two_dimensions", [](F& f, R& r) { r.memoryFlags(f.shaped("flags", wt::kInt32, {1, 1})); }, 444, "",
         untouched},
        {"mflg_text", [](F& f, R& r) { r.memoryFlags(f.shaped("flags", wt::kText, {1})); }, 412, "", untouched},
        {"mflg_point_unreadable",
         [](F& f, R& r) {
             r.memoryFlags(f.shaped("flags", wt::kInt32, {1}, kCallbackMarker));
             f.theHost().failCallback(quorhost::abi::cb::kMDGetNumericWavePointValue, kPointRefused);
         },
         kPointRefused, "", untouched},
        {"mflg_negative", [](F& f, R& r) { r.memoryFlags(f.numeric("flags", wt::kFloat64, {-0.1})); }, 51, "",
         untouched},
        // A value that rounds beyond the int range, or NaN, is no word at all.
        {"mflg_huge_word", [](F& f, R& r) { r.memoryFlags(f.numeric("flags", wt::kFloat64, {1e300})); }, 1506,
         kFlagOutOfRange, untouched},
        {"mflg_infinite_word",
         [](F& f, R& r) { r.memoryFlags(f.numeric("flags", wt::kFloat64, {std::numeric_limits<double>::infinity()})); },
         1506, kFlagOutOfRange, untouched},
        {"mflg_NaN_word", [](F& f, R& r) { r.memoryFlags(f.numeric("flags", wt::kFloat64, {kNaN})); }, 1506,
         kFlagOutOfRange, untouched},
        {"mflg_negative_NaN_word", [](F& f, R& r) { r.memoryFlags(f.numeric("flags", wt::kFloat64, {-kNaN})); }, 1506,
         kFlagOutOfRange, untouched},
        {"mflg_word_2_to_the_32_plus_2",
         [](F& f, R& r) { r.memoryFlags(f.numeric("flags", wt::kFloat64, {4294967298.0})); }, 1506, kFlagOutOfRange,
         untouched},
        {"mflg_word_2147483647_5", [](F& f, R& r) { r.memoryFlags(f.numeric("flags", wt::kFloat64, {2147483647.5})); },
         1506, kFlagOutOfRange, untouched},
        // The largest word is judged as a word: a local-memory word (its wave is
        // a good size) with write-only and read-only.
        {"mflg_word_2147483647_4",
         [](F& f, R& r) {
             r.memoryFlags(f.numeric("flags", wt::kFloat64, {2147483647.4}))
                 .dataWaves({f.numeric("size", wt::kFloat64, {16})});
         },
         187, "", untouched},
        // The point is named: here the second of two.
        {"mflg_unsigned_word_all_bits_at_point_1",
         [](F& f, R& r) {
             r.memoryFlags(f.numeric("flags", wt::kUInt32, {0, 4294967295.0})).dataWaves({f.data(), f.data()});
         },
         1506, "Memory flag at point 1 of the /MFLG wave must be a number from 0 to 2147483647\r", untouched},
        // Data waves
        {"no_data_waves", [](F&, R& r) { r.dataWaves({}); }, 2, "", untouched},
        {"data_wave_null", [](F& f, R& r) { r.dataWaves({f.data(), nullptr}); }, 330, "", untouched},
        {"data_wave_kind_256",
         [](F& f, R& r) { r.dataWaves({f.data(), f.shaped("odd", wt::kKind256, {1})}); }, 804, "", untouched},
        {"data_wave_kind_16384",
         [](F& f, R& r) { r.dataWaves({f.data(), f.shaped("odd", wt::kKind16384, {1})}); }, 804, "", untouched},
        {"mflg_not_one_per_wave", [](F& f, R& r) { r.memoryFlags(f.numeric("flags", wt::kInt32, {0, 0})); }, 1506,
         "The /MFLG wave \"flags\" has 2 points for 1 data wave: give one memory-flag word per data wave\r",
         untouched},
        {"mflg_not_one_per_wave_quiet",
         [](F& f, R& r) { r.memoryFlags(f.numeric("flags", wt::kInt32, {0, 0})).quiet(); }, 1506, "", untouched},
        // What the engine throws
        {"text_data_wave", [](F& f, R& r) { r.dataWaves({f.data(), f.shaped("t", wt::kText, {4})}); }, 1, "",
         untouched},
        {"refused_word", [](F& f, R& r) { r.memoryFlags(f.numeric("flags", wt::kInt32, {0x48})); }, 187, "",
         untouched},
        {"local_memory_wave_of_two_points",
         [](F& f, R& r) {
             r.dataWaves({f.numeric("size", wt::kFloat64, {64, 64}), f.data()})
                 .memoryFlags(f.numeric("flags", wt::kInt32, {0x10, 0}));
         },
         1506, kNotOnePoint, untouched},
        {"platform_beyond_count", [](F&, R& r) { r.platform(double(cltest::realPlatforms().size())); }, 1506,
         NoSuchPlatform("{count}"), untouched},
        {"platform_beyond_count_quiet",
         [](F&, R& r) { r.platform(double(cltest::realPlatforms().size())).quiet(); }, 1506, "", untouched},
        {"platform_1e300", [](F&, R& r) { r.platform(1e300); }, 1506, NoSuchPlatform("2147483647"), untouched},
        {"device_beyond_count", [](F&, R& r) { r.device(1); }, 10002, "OpenCL error code -1\r", -1},
        {"device_beyond_count_quiet", [](F&, R& r) { r.device(1).quiet(); }, 0, "OpenCL error code -1\r", -1},
        {"device_NaN", [](F&, R& r) { r.device(kNaN); }, 10002, "OpenCL error code -1\r", -1},
        {"device_1e300", [](F&, R& r) { r.device(1e300); }, 10002, "OpenCL error code -1\r", -1},
        {"unknown_kernel", [](F&, R& r) { r.kernelName("nosuch"); }, 10002, std::string("OpenCL error code -46\r") + kKernelNames, -46},
        {"unknown_kernel_quiet", [](F&, R& r) { r.kernelName("nosuch").quiet(); }, 0, std::string("OpenCL error code -46\r") + kKernelNames, -46},
        {"unknown_kernel_quiet_0", [](F&, R& r) { r.kernelName("nosuch").quiet(0); }, 10002,
         std::string("OpenCL error code -46\r") + kKernelNames, -46},
        {"unknown_kernel_quiet_2", [](F&, R& r) { r.kernelName("nosuch").quiet(2); }, 0, std::string("OpenCL error code -46\r") + kKernelNames, -46},
        {"unknown_kernel_quiet_NaN", [](F&, R& r) { r.kernelName("nosuch").quiet(kNaN); }, 0,
         std::string("OpenCL error code -46\r") + kKernelNames, -46},
        {"build_error_prints_log_first",
         [](F&, R& r) {
             cltest::overrideBuildLog("first line\nsecond line\n");
             r.sourceText("kernel void k(global float* a) { a[0] = undeclared; }\n");
         },
         10002, "first line\rsecond line\rOpenCL error code -11\r", -11},
        {"success", None, 0, "", 0},
        {"success_quiet", [](F&, R& r) { r.quiet(); }, 0, "", 0},
        {"success_with_everything",
         [](F& f, R& r) {
             r.platform(0.2).device(0.4).workGroup(2, 1, 1).quiet(0).memoryFlags(f.numeric("flags", wt::kInt32, {1}));
         },
         0, "", 0},
    };
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores. The empty first argument leaves the suite without a prefix.
INSTANTIATE_TEST_SUITE_P(, QuorCLFailures, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ops
