// The mistakes a new user makes with a kernel k(__global float* alpha, float
// beta, __local float* gamma) and waves of those names, as one table: each
// call against the lines it prints. An OpenCL refusal prints its code as it
// always has and, after it, the line that explains it; a refusal of the
// parameters prints its line alone. Where a line quotes the driver (the
// kernel's parameter declarations, its kernels' names, its limits) the table
// says so, and the layer's refusals of those queries show each line without
// the fact, the code and the first line unchanged.
#include "KernelTest.h"

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace ops {
namespace {

const char kKernel[] =
    "kernel void k(__global float* alpha, float beta, __local float* gamma) {\n"
    "  alpha[get_global_id(0)] += beta;\n"
    "}\n";

class ExplainedMistakes;

struct Mistake {
    const char* name;
    // Makes what the call needs beyond the fixture's waves and returns the
    // arguments of the QuorCL line.
    std::function<std::string(ExplainedMistakes&)> call;
    int status;  // the OpenCL code in V_Flag, or 0 for a refusal of the parameters (1506)
    // The explaining line: "{*}" stands for any text within it, {device} for
    // the device's local memory in bytes; "" for none.
    std::string line;
    // Oclgrind's answer where it differs: the status (0: the kernel runs) and line.
    std::optional<std::pair<int, std::string>> onOclgrind = std::nullopt;
    // Only where a buffer's handle is wider than a float (the 64-bit application).
    bool only64 = false;
};

void PrintTo(const Mistake& m, std::ostream* out) { *out << m.name; }

class ExplainedMistakes : public KernelTest, public ::testing::WithParamInterface<Mistake> {
public:
    void flags(std::initializer_list<double> words) {
        makeWaveWith("flags", wt::kInt32, Values(words));
    }
    void wave(const std::string& name, int type, const Values& values) { makeWaveWith(name, type, values); }
    void source(const std::string& text) { host.setString("src", text); }
    // Runs the kernel as it wants its waves once, so that its program is kept
    // and what a kept program asks once is asked before the case.
    void runRightFirst() {
        flags({0, 0x20, 0x10});
        ASSERT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={8,1,1} /MFLG=flags alpha, beta, gamma"), 0) << printed();
        host.clearHistory();
    }
    quorhost::Host& theHost() { return host; }
};

// Whether the text is the pattern, "{*}" matching any text.
bool Matches(const std::string& pattern, const std::string& text) {
    const std::size_t star = pattern.find("{*}");
    if (star == std::string::npos) return pattern == text;
    if (text.compare(0, star, pattern, 0, star) != 0) return false;
    const std::string rest = pattern.substr(star + 3);
    for (std::size_t at = star; at <= text.size(); ++at)
        if (Matches(rest, text.substr(at))) return true;
    return false;
}

std::string WithDevice(std::string text) {
    const std::string device = std::to_string(CaseDeviceLocalMemSize());
    for (std::size_t at; (at = text.find("{device}")) != std::string::npos;) text.replace(at, 8, device);
    return text;
}

TEST_P(ExplainedMistakes, printTheirCodeAndTheLineThatExplainsIt) {
    const Mistake& m = GetParam();
    if (m.only64 && sizeof(void*) != 8) GTEST_SKIP() << "a buffer's handle fits a float here";
    source(kKernel);
    makeWaveWith("alpha", wt::kFloat32, Values{1, 2, 3, 4, 5, 6, 7, 8});
    makeWaveWith("beta", wt::kFloat32, Values{2});
    makeWaveWith("gamma", wt::kFloat64, Values{64});
    const std::string arguments = m.call(*this);
    host.setOutputNumber("V_Flag", 77);

    auto [status, line] = std::make_pair(m.status, m.line);
    if (m.onOclgrind && OnOclgrind()) std::tie(status, line) = *m.onOclgrind;
    const int result = quorCL(arguments);
    const std::string text = printed();
    if (status == 0 && line.empty()) {
        EXPECT_EQ(result, 0) << text;
        EXPECT_EQ(text, "");
        return;
    }
    if (status == 0) {
        EXPECT_EQ(result, 1506);
        EXPECT_EQ(vFlag(), 77);
        EXPECT_TRUE(Matches(WithDevice(line) + "\r", text)) << text;
        return;
    }
    const std::string first = "OpenCL error code " + std::to_string(status) + "\r";
    EXPECT_EQ(result, arguments.find("/Z ") != std::string::npos ? 0 : 10002);
    EXPECT_EQ(vFlag(), status);
    ASSERT_EQ(text.substr(0, first.size()), first);
    const std::string second = text.substr(first.size());
    if (line.empty())
        EXPECT_EQ(second, "");
    else
        EXPECT_TRUE(Matches(WithDevice(line) + "\r", second)) << second;
}

const std::string kSizes = "(the kernel takes at most 64 work items a group, the device at most {64, 32, 16} a dimension)";
void AnswerLimits() {
    cltest::overrideInfo("clGetKernelWorkGroupInfo", nullptr, CL_KERNEL_WORK_GROUP_SIZE,
                         cltest::bytesOf(std::size_t{64}));
    cltest::overrideInfo("clGetDeviceInfo", nullptr, CL_DEVICE_MAX_WORK_ITEM_SIZES,
                         cltest::bytesOf(std::vector<std::size_t>{64, 32, 16}));
}

const char kRun[] = "/KERN=\"k\" /SRCT=src /GSZE={8,1,1} ";
const char kThree[] = "/MFLG=flags alpha, beta, gamma";
using E = ExplainedMistakes;

std::string Run(const std::string& rest) { return kRun + rest; }

// The waves as the kernel wants them: a buffer, a value, local memory.
std::string Right(E& e, const std::string& more = "") {
    e.flags({0, 0x20, 0x10});
    return Run(more + kThree);
}

const std::string kAlphaAsValue =
    "Argument 0, wave \"alpha\" (32-bit float, 8 points, word 0x20), passed as a value of 32 bytes: ";
const std::string kBetaAsBuffer = "Argument 1, wave \"beta\" (32-bit float, 1 point, word 0), passed as a buffer: ";

std::vector<Mistake> Mistakes() {
    return {
        // name, call, status, line[, onOclgrind, only64]
        // The four that printed nothing.
        {"flags_not_one_per_wave",
         [](E& e) {
             e.flags({0, 0x20});
             return Run(kThree);
         },
         0,
         "The /MFLG wave \"flags\" has 2 points for 3 data waves: give one memory-flag word per data wave"},
        {"source_text_and_binary",
         [](E& e) {
             e.wave("bin", wt::kInt8, {1, 2});
             return Right(e, "/SRCB=bin ");
         },
         0, "/SRCT and /SRCB were both given: give the source text or the binary, not both"},
        {"platform_past_the_list",
         [](E& e) { return Right(e, "/PLTM=" + std::to_string(cltest::realPlatforms().size()) + " "); }, 0,
         "There is no OpenCL platform {*}: /PLTM counts from 0, and this machine has {*} (QuorCLInfo lists them)"},
        {"empty_binary",
         [](E& e) {
             e.wave("bin", wt::kInt8, {});
             e.flags({0, 0x20, 0x10});
             return std::string("/KERN=\"k\" /SRCB=bin /GSZE={8,1,1} ") + kThree;
         },
         0, "The /SRCB wave \"bin\" holds no bytes: give it a binary that QuorCLCompile made"},
        // Each argument refused names its wave and the parameter's declaration.
        {"value_on_a_pointer", [](E& e) { e.flags({0x20, 0x20, 0x10}); return Run(kThree); }, CL_INVALID_ARG_SIZE,
         kAlphaAsValue + "the kernel's parameter 0 is `__global float* alpha`: give its wave a buffer's word, "
                         "without 0x10 and 0x20"},
        {"buffer_on_a_scalar", [](E& e) { e.flags({0, 0, 0x10}); return Run(kThree); }, CL_INVALID_ARG_SIZE,
         kBetaAsBuffer + "the kernel's parameter 1 is `float beta`: give its wave the word 0x20", std::nullopt,
         true},
        {"value_on_a_local_parameter", [](E& e) { e.flags({0, 0x20, 0x20}); return Run(kThree); },
         CL_INVALID_ARG_VALUE,
         "Argument 2, wave \"gamma\" (64-bit float, 1 point, word 0x20), passed as a value of 8 bytes: the "
         "kernel's parameter 2 is `__local float* gamma`: give its wave the word 0x10 and the size in bytes as "
         "its one point",
         std::make_pair(0, std::string())},
        {"value_of_another_size",
         [](E& e) {
             e.wave("beta64", wt::kFloat64, {2});
             e.flags({0, 0x20, 0x10});
             return Run("/MFLG=flags alpha, beta64, gamma");
         },
         CL_INVALID_ARG_SIZE,
         "Argument 1, wave \"beta64\" (64-bit float, 1 point, word 0x20), passed as a value of 8 bytes: the "
         "kernel's parameter 1 is `float beta`: it takes 4 bytes, the wave gives 8: give it 1 point of a 32-bit float "
         "wave"},
        {"local_memory_of_0_bytes",
         [](E& e) {
             e.wave("none", wt::kFloat64, {0});
             e.flags({0, 0x20, 0x10});
             return Run("/MFLG=flags alpha, beta, none");
         },
         CL_INVALID_ARG_SIZE,
         "Argument 2, wave \"none\" (64-bit float, 1 point, word 0x10), passed as local memory of 0 bytes: local "
         "memory takes at least 1 byte"},
        {"two_access_bits", [](E& e) { e.flags({0x03, 0x20, 0x10}); return Run(kThree); }, CL_INVALID_VALUE,
         "Argument 0, wave \"alpha\" (32-bit float, 8 points, word 0x03): its word has read-write 0x01 and "
         "write-only 0x02: a buffer takes at most one access bit"},
        {"local_memory_beyond_the_device",
         [](E& e) {
             e.wave("big", wt::kFloat64, {static_cast<double>(CaseDeviceLocalMemSize() + 1)});
             e.flags({0, 0x20, 0x10});
             return Run("/MFLG=flags alpha, beta, big");
         },
         CL_OUT_OF_RESOURCES,
         "Argument 2, wave \"big\" (64-bit float, 1 point, word 0x10) asks {*} bytes of local memory; the device "
         "has {device} bytes of local memory"},
        {"buffer_of_no_points",
         [](E& e) {
             e.wave("empty", wt::kFloat32, {});
             e.flags({0, 0x20, 0x10});
             return Run("/MFLG=flags empty, beta, gamma");
         },
         CL_INVALID_BUFFER_SIZE,
         "Argument 0, wave \"empty\" (32-bit float, 0 points, word 0): its buffer of 0 bytes could not be made: "
         "give the wave at least one point"},
        // The run's own limits.
        {"too_few_waves", [](E& e) { e.flags({0, 0x20}); return Run("/MFLG=flags alpha, beta"); },
         CL_INVALID_KERNEL_ARGS, "The kernel \"k\" has 3 parameters and 2 waves were given: give one wave per parameter"},
        {"too_many_waves",
         [](E& e) {
             e.flags({0, 0x20, 0x10, 0});
             return Run("/MFLG=flags alpha, beta, gamma, alpha");
         },
         CL_INVALID_ARG_INDEX,
         "Argument 3, wave \"alpha\" (32-bit float, 8 points, word 0), passed as a buffer: the kernel \"k\" has 3 "
         "parameters: give one wave per parameter"},
        {"misspelt_kernel",
         [](E& e) {
             e.flags({0, 0x20, 0x10});
             return std::string("/KERN=\"kk\" /SRCT=src /GSZE={8,1,1} ") + kThree;
         },
         CL_INVALID_KERNEL_NAME, "The program has no kernel \"kk\"; its kernel: k"},
        {"work_group_not_dividing_the_global_size",
         [](E& e) {
             AnswerLimits();
             return Right(e, "/WGRP={3,1,1} ");
         },
         CL_INVALID_WORK_GROUP_SIZE,
         "Global size {8, 1, 1}, work-group size {3, 1, 1}: the work-group size 3 does not divide the global size "
         "8 of dimension 0 " + kSizes},
        {"work_group_with_a_0", [](E& e) { return Right(e, "/WGRP={8,0,1} "); }, CL_INVALID_WORK_GROUP_SIZE,
         "The work-group size {8, 0, 1} has a 0 in dimension 1: each work-group size must be at least 1"},
        {"global_size_beyond_the_address_width",
         [](E& e) {
             e.flags({0, 0x20, 0x10});
             return "/KERN=\"k\" /SRCT=src /GSZE={1e30,1,1} " + std::string(kThree);
         },
         CL_INVALID_GLOBAL_WORK_SIZE,
         "The global size {1e+30, 1, 1} is beyond this machine's address width: each size must be below 2^" +
             std::to_string(std::numeric_limits<std::size_t>::digits)},
        // /Z leaves both lines; the code is answered 0.
        {"quiet_run_keeps_its_lines",
         [](E& e) {
             e.flags({0, 0x20});
             return Run("/Z /MFLG=flags alpha, beta");
         },
         CL_INVALID_KERNEL_ARGS, "The kernel \"k\" has 3 parameters and 2 waves were given: give one wave per parameter"},
        // What the driver does not tell is left out; the first line stays.
        {"declaration_not_told",
         [](E& e) {
             cltest::failInfo("clGetKernelArgInfo", nullptr, CL_KERNEL_ARG_ADDRESS_QUALIFIER,
                              CL_KERNEL_ARG_INFO_NOT_AVAILABLE);
             e.flags({0x20, 0x20, 0x10});
             return Run(kThree);
         },
         CL_INVALID_ARG_SIZE,
         kAlphaAsValue + "its size is not the parameter's (a by-value parameter takes the word 0x20 and a wave of "
                         "its size)"},
        {"declaration_query_throws",
         [](E& e) {
             e.runRightFirst();
             cltest::throwFromCall("clGetKernelArgInfo", 1);
             e.flags({0x20, 0x20, 0x10});
             return Run(kThree);
         },
         CL_INVALID_ARG_SIZE,
         kAlphaAsValue + "its size is not the parameter's (a by-value parameter takes the word 0x20 and a wave of "
                         "its size)"},
        {"parameter_count_not_told",
         [](E& e) {
             cltest::failInfo("clGetKernelInfo", nullptr, CL_KERNEL_NUM_ARGS, CL_INVALID_VALUE);
             e.flags({0, 0x20});
             return Run("/MFLG=flags alpha, beta");
         },
         CL_INVALID_KERNEL_ARGS, ""},
        {"kernel_names_not_told",
         [](E& e) {
             cltest::failProgramInfo(CL_PROGRAM_KERNEL_NAMES, CL_INVALID_VALUE);
             e.flags({0, 0x20, 0x10});
             return std::string("/KERN=\"kk\" /SRCT=src /GSZE={8,1,1} ") + kThree;
         },
         CL_INVALID_KERNEL_NAME, "The program has no kernel \"kk\""},
        {"work_limits_not_told",
         [](E& e) {
             cltest::failInfo("clGetKernelWorkGroupInfo", nullptr, CL_KERNEL_WORK_GROUP_SIZE, CL_INVALID_VALUE);
             cltest::failInfo("clGetDeviceInfo", nullptr, CL_DEVICE_MAX_WORK_ITEM_SIZES, CL_INVALID_VALUE);
             return Right(e, "/WGRP={3,1,1} ");
         },
         CL_INVALID_WORK_GROUP_SIZE,
         "Global size {8, 1, 1}, work-group size {3, 1, 1}: the work-group size 3 does not divide the global size "
         "8 of dimension 0"},
        {"wave_name_not_told",
         [](E& e) {
             e.theHost().failCallback(quorhost::abi::cb::kWaveName, 4321);
             e.flags({0x20, 0x20, 0x10});
             return Run(kThree);
         },
         CL_INVALID_ARG_SIZE,
         "Argument 0, wave (32-bit float, 8 points, word 0x20), passed as a value of 32 bytes: the kernel's "
         "parameter 0 is `__global float* alpha`: give its wave a buffer's word, without 0x10 and 0x20"},
        // Nothing from the user or the driver makes a line without bound.
        {"kernel_name_of_10000_characters",
         [](E& e) {
             e.flags({0, 0x20, 0x10});
             return "/KERN=\"" + std::string(10000, 'x') + "\" /SRCT=src /GSZE={8,1,1} " + kThree;
         },
         CL_INVALID_KERNEL_NAME, "The program has no kernel \"" + std::string(64, 'x') + "...\"; its kernel: k"},
        {"kernel_name_with_line_ends",
         [](E& e) {
             e.flags({0, 0x20, 0x10});
             return std::string("/KERN=\"k\\rk\\nk\" /SRCT=src /GSZE={8,1,1} ") + kThree;
         },
         CL_INVALID_KERNEL_NAME, "The program has no kernel \"k?k?k\"; its kernel: k"},
        {"program_of_200_kernels",
         [](E& e) {
             std::string text = kKernel;
             for (int i = 0; i < 199; ++i)
                 text += "kernel void kernel_number_" + std::to_string(i) + "(global float* a) { a[0] = 0; }\n";
             e.source(text);
             e.flags({0, 0x20, 0x10});
             return std::string("/KERN=\"kk\" /SRCT=src /GSZE={8,1,1} ") + kThree;
         },
         CL_INVALID_KERNEL_NAME, "The program has no kernel \"kk\"; its kernels: {*}, and 188 more"},
        {"parameter_of_a_type_of_its_own",
         [](E& e) {
             e.source("typedef struct { float x, y, z; } triple;\n"
                      "kernel void k(global float* alpha, triple beta) { alpha[0] = beta.x; }\n");
             // A driver that checks the size refuses it (PoCL does not check a struct's).
             cltest::failCall("clSetKernelArg", 2, CL_INVALID_ARG_SIZE);
             e.wave("triple", wt::kFloat32, {1, 2, 3});
             e.flags({0, 0x20});
             return Run("/MFLG=flags alpha, triple");
         },
         CL_INVALID_ARG_SIZE,
         "Argument 1, wave \"triple\" (32-bit float, 3 points, word 0x20), passed as a value of 12 bytes: the "
         "kernel's parameter 1 is `{*}triple beta`{*}"},
    };
}

INSTANTIATE_TEST_SUITE_P(, ExplainedMistakes, ::testing::ValuesIn(Mistakes()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ops
