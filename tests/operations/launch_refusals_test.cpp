// Launches that a conforming OpenCL implementation refuses and PoCL does not:
// it crashes, hangs, aborts on an assertion or runs. QuorCL refuses them with
// the code OpenCL gives, before the kernel is enqueued, and leaves the waves as
// they were; the same launches at the limits still run.
#include "KernelTest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace ops {
namespace {

// Two local-memory arguments after the data wave; the kernel touches neither.
std::string TwoLocals(cl_ulong) {
    return "kernel void k(global float* a, local float* s, local float* t) {\n"
           "  size_t i = get_global_id(0); if (i < 8) a[i] += 1.0f;\n"
           "}\n";
}
// A local array of the kernel's own, a float more than the device's local memory.
std::string LocalArrayBeyondTheDevice(cl_ulong deviceBytes) {
    return "kernel void k(global float* a, local float* s, local float* t) {\n"
           "  local float big[" + std::to_string(deviceBytes / sizeof(float) + 1) + "];\n"
           "  size_t i = get_global_id(0); big[i] = 1.0f;\n"
           "  barrier(CLK_LOCAL_MEM_FENCE);\n"
           "  if (i < 8) a[i] += big[i];\n"
           "}\n";
}

// A local-memory argument's size: a number of bytes, or the local memory of
// the device the case runs on and a number of bytes more (or, negative, fewer).
class LocalBytes {
public:
    LocalBytes(double bytes) : bytes(bytes) {}
    static LocalBytes deviceAnd(double more) {
        LocalBytes size(more);
        size.ofTheDevice = true;
        return size;
    }
    double on(cl_ulong deviceBytes) const {
        return ofTheDevice ? static_cast<double>(deviceBytes) + bytes : bytes;
    }

private:
    double bytes;
    bool ofTheDevice = false;
};

struct LaunchCase {
    const char* name;
    const char* workGroup;  // the /WGRP braces, or "" for none
    LocalBytes localBytes[2];
    int status;  // 0: the kernel runs
    std::optional<cl_ulong> deviceLocalBytes = std::nullopt;  // the device's answer, overridden
    std::optional<cl_ulong> kernelLocalBytes = std::nullopt;  // the kernel's answer, overridden
    std::string (*source)(cl_ulong deviceLocalBytes) = TwoLocals;
    // The local-memory arguments alone are beyond the device: refused before
    // any argument is set (Oclgrind's clSetKernelArg throws for the largest).
    bool beforeAnyArgument = false;
};

void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }

// The bytes a local-memory wave of that value asks: its value truncated.
cl_ulong AskedBytes(double value) { return static_cast<cl_ulong>(static_cast<std::size_t>(value)); }

// The line that explains the refusal: its text, or (for the kernel's own
// answer, which the driver decides) how it begins and ends.
struct Explanation {
    std::string begins;
    std::string ends;
};

Explanation ExplanationOf(const LaunchCase& c, const double localBytes[2], cl_ulong deviceBytes) {
    const std::string device = std::to_string(deviceBytes) + " bytes";
    if (c.status == CL_INVALID_WORK_GROUP_SIZE) {
        std::string sizes;
        for (const char* p = c.workGroup; *p; ++p) sizes += *p == ',' ? std::string(", ") : std::string(1, *p);
        const std::size_t zero = sizes.find('0');
        const std::size_t dimension = std::count(sizes.begin(), sizes.begin() + zero, ',');
        return {"The work-group size " + sizes + " has a 0 in dimension " + std::to_string(dimension) +
                    ": each work-group size must be at least 1",
                ""};
    }
    if (c.status == CL_INVALID_ARG_SIZE) {
        const int position = AskedBytes(localBytes[0]) == 0 ? 1 : 2;
        return {"Argument " + std::to_string(position) + ", wave \"" + (position == 1 ? "s" : "t") +
                    "\" (64-bit float, 1 point, word 0x10), passed as local memory of 0 bytes: local "
                    "memory takes at least 1 byte",
                ""};
    }
    if (c.beforeAnyArgument) {
        const cl_ulong s = AskedBytes(localBytes[0]), t = AskedBytes(localBytes[1]);
        const bool saturated = s > std::numeric_limits<cl_ulong>::max() - t;
        const cl_ulong total = saturated ? std::numeric_limits<cl_ulong>::max() : s + t;
        return {"The local-memory arguments ask " + std::string(saturated ? "more than " : "") +
                    std::to_string(total) + " bytes together (argument 1, \"s\": " + std::to_string(s) +
                    " bytes; argument 2, \"t\": " + std::to_string(t) + " bytes); the device has " + device +
                    " of local memory",
                ""};
    }
    return {"The kernel uses ",
            " of local memory, its own arrays and its local-memory arguments together; the device has " +
                device};
}

class LaunchRefusals : public KernelTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchRefusals, refusedBeforeTheKernelIsEnqueued) {
    const LaunchCase& c = GetParam();
    if (c.deviceLocalBytes)
        cltest::overrideInfo("clGetDeviceInfo", nullptr, CL_DEVICE_LOCAL_MEM_SIZE,
                             cltest::bytesOf(*c.deviceLocalBytes));
    if (c.kernelLocalBytes)
        cltest::overrideInfo("clGetKernelWorkGroupInfo", nullptr, CL_KERNEL_LOCAL_MEM_SIZE,
                             cltest::bytesOf(*c.kernelLocalBytes));
    // The sizes follow the device's answer: the override, else the machine's.
    const cl_ulong deviceBytes = c.deviceLocalBytes ? *c.deviceLocalBytes : CaseDeviceLocalMemSize();
    const double localBytes[2] = {c.localBytes[0].on(deviceBytes), c.localBytes[1].on(deviceBytes)};
    host.setString("src", c.source(deviceBytes));
    const Values data{1, 2, 3, 4, 5, 6, 7, 8};
    makeWaveWith("a", wt::kFloat32, data);
    makeWaveWith("s", wt::kFloat64, Values{localBytes[0]});
    makeWaveWith("t", wt::kFloat64, Values{localBytes[1]});
    makeWaveWith("flags", wt::kInt32, Values{0, 0x10, 0x10});
    host.setOutputNumber("V_Flag", 77);
    const std::string workGroup = *c.workGroup ? std::string(" /WGRP=") + c.workGroup : "";
    const int result = quorCL("/KERN=\"k\" /SRCT=src /GSZE={8,1,1}" + workGroup + " /MFLG=flags a, s, t");

    if (c.status == 0) {
        ASSERT_EQ(result, 0) << printed();
        EXPECT_EQ(values("a"), (Values{2, 3, 4, 5, 6, 7, 8, 9}));
        return;
    }
    char line[64];
    std::snprintf(line, sizeof line, "OpenCL error code %d\r", c.status);
    EXPECT_EQ(result, 10002);
    const std::string text = printed();
    ASSERT_EQ(text.substr(0, std::strlen(line)), line);
    const Explanation expected = ExplanationOf(c, localBytes, deviceBytes);
    const std::string explanation = text.substr(std::strlen(line));
    if (expected.ends.empty()) {
        EXPECT_EQ(explanation, expected.begins + "\r");
    } else {
        EXPECT_EQ(explanation.substr(0, expected.begins.size()), expected.begins) << explanation;
        EXPECT_TRUE(explanation.size() > expected.ends.size() &&
                    explanation.compare(explanation.size() - expected.ends.size() - 1, std::string::npos,
                                        expected.ends + "\r") == 0)
            << explanation;
    }
    EXPECT_EQ(vFlag(), c.status);
    if (c.beforeAnyArgument) EXPECT_EQ(cltest::callCount("clSetKernelArg"), 0u);
    EXPECT_EQ(cltest::callCount("clEnqueueNDRangeKernel"), 0u);
    EXPECT_EQ(values("a"), data);
    EXPECT_EQ(values("s"), Values{localBytes[0]});
}

// Sizes by the width of size_t (N bits): 2^(N-1), the largest whole number of
// bytes below the largest size_t as a double (2^64 - 2048, or 2^32 - 2: the
// largest a local-memory wave may hold), and 4 GiB or 2 GiB.
const double kHalfTheRange = static_cast<double>(std::numeric_limits<std::size_t>::max() / 2 + 1);
const double kLargestSize =
    std::floor(std::nextafter(static_cast<double>(std::numeric_limits<std::size_t>::max()), 0.0));
const double kGibibytes = sizeof(std::size_t) == 8 ? 4294967296.0 : 2147483648.0;

INSTANTIATE_TEST_SUITE_P(, LaunchRefusals, ::testing::Values(
    // name, workGroup, localBytes, status[, deviceLocalBytes, kernelLocalBytes, source, beforeAnyArgument]
    // A zero work-group dimension: PoCL crashes ({8,1,0}, {0,0,0}), waits for
    // ever or aborts ({8,0,1}), or picks a size of its own ({0,1,1}).
    LaunchCase{"work_group_last_zero", "{8,1,0}", {16, 16}, CL_INVALID_WORK_GROUP_SIZE},
    LaunchCase{"work_group_all_zero", "{0,0,0}", {16, 16}, CL_INVALID_WORK_GROUP_SIZE},
    LaunchCase{"work_group_middle_zero", "{8,0,1}", {16, 16}, CL_INVALID_WORK_GROUP_SIZE},
    LaunchCase{"work_group_first_zero", "{0,1,1}", {16, 16}, CL_INVALID_WORK_GROUP_SIZE},
    LaunchCase{"work_group_without_zero", "{8,1,1}", {16, 16}, 0},
    // More local memory than the device has: PoCL aborts on an assertion for
    // 4 GiB, and runs a kernel with more than its own local memory, by one
    // argument or by their sum.
    LaunchCase{"local_gibibytes", "", {kGibibytes, 16}, CL_OUT_OF_RESOURCES, std::nullopt,
               std::nullopt, TwoLocals, true},
    LaunchCase{"local_beyond_the_device", "", {LocalBytes::deviceAnd(1), 16}, CL_OUT_OF_RESOURCES,
               std::nullopt, std::nullopt, TwoLocals, true},
    LaunchCase{"local_second_beyond_the_device", "", {16, LocalBytes::deviceAnd(1)}, CL_OUT_OF_RESOURCES,
               std::nullopt, std::nullopt, TwoLocals, true},
    LaunchCase{"local_sum_beyond_the_device", "", {LocalBytes::deviceAnd(-8), 16}, CL_OUT_OF_RESOURCES,
               std::nullopt, std::nullopt, TwoLocals, true},
    // Arguments whose sum wraps around: PoCL's own total is 0, or 2048 on
    // 64 bits, and it aborts at the launch; Oclgrind's clSetKernelArg throws
    // a C++ exception for a local argument that large. Every vendor answers
    // as OpenCL says.
    LaunchCase{"local_sum_wraps_to_0", "", {kHalfTheRange, kHalfTheRange}, CL_OUT_OF_RESOURCES,
               std::nullopt, std::nullopt, TwoLocals, true},
    LaunchCase{"local_sum_wraps_to_a_little", "", {kLargestSize, 4096}, CL_OUT_OF_RESOURCES,
               std::nullopt, std::nullopt, TwoLocals, true},
    LaunchCase{"local_half_the_range_alone", "", {kHalfTheRange, 16}, CL_OUT_OF_RESOURCES,
               std::nullopt, std::nullopt, TwoLocals, true},
    // A kernel's own local array beyond the device: PoCL aborts.
    LaunchCase{"local_array_of_the_kernel", "", {16, 16}, CL_OUT_OF_RESOURCES, std::nullopt, std::nullopt,
               LocalArrayBeyondTheDevice},
    // OpenCL refuses a local argument of 0 bytes (PoCL does too).
    LaunchCase{"local_argument_of_0_bytes", "", {0, 16}, CL_INVALID_ARG_SIZE},
    LaunchCase{"local_argument_under_1_byte", "", {16, 0.9}, CL_INVALID_ARG_SIZE},
    // At the limit, on a device answering 4096 bytes: all of it runs, a byte more not.
    LaunchCase{"local_all_of_the_device", "", {4080, 16}, 0, cl_ulong{4096}},
    LaunchCase{"local_a_byte_beyond_the_device", "", {4081, 16}, CL_OUT_OF_RESOURCES, cl_ulong{4096},
               std::nullopt, TwoLocals, true},
    // The kernel's own answer counts, however the arguments add up.
    LaunchCase{"kernel_answer_beyond_the_device", "", {16, 16}, CL_OUT_OF_RESOURCES, cl_ulong{4096},
               cl_ulong{4097}},
    LaunchCase{"kernel_answer_all_of_the_device", "", {16, 16}, 0, cl_ulong{4096}, cl_ulong{4096}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ops
