// Results of real kernels run by QuorCL on PoCL, checked against values the
// test computes itself: every number type, 1 to 12 arguments, a kernel from a
// QuorCLCompile binary, a two-dimensional kernel, and many host threads at once.
// Every case runs with each device memory (KernelTest.h), expecting the same.
#include "KernelTest.h"

#include <cstdint>
#include <sstream>
#include <thread>
#include <tuple>

namespace ops {
namespace {

// One number type: the kernel's element type, the statement it runs on w[i]
// and the values before and after, the latter worked out here in C++.
struct TypeCase {
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    int type;
    // Also decides whether the case needs double precision: the test looks for a leading "double".
    const char* clType;
    const char* statement;
    // The imaginary list stays empty for real types; otherwise it is as long as the real one.
    Values real, imaginary;
    Values expectedReal, expectedImaginary;
};

// GoogleTest finds this by the argument's type and prints the name in place of the struct's raw
// bytes.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name; }

// T must be the C++ type of the same width and sign as the kernel's element. For int8_t, -128
// gives -64 - 3 = -67; for uint8_t, 0 gives -3, which wraps to 253.
template <typename T>
Values ShiftedDown(const Values& in) {
    // (x >> 1) - 3 in the element type, wrapping as the kernel's store does.
    Values out;
    for (double v : in) {
        const T x = static_cast<T>(v);
        // Narrow types are computed as int, so the inner cast does the wrapping before the value
        // is widened to double for the comparison.
        out.push_back(static_cast<double>(static_cast<T>((x >> 1) - 3)));
    }
    return out;
}

// The shift keeps the sign for signed types and fills with zero for unsigned ones, so a type bound
// with the wrong sign shows. For uint, 4294967295 gives 2147483644; taken as int it would give -4.
const char kIntegerStatement[] = "w[i] = (w[i] >> 1) - 3;";

std::vector<TypeCase> TypeCases() {
    std::vector<TypeCase> cases;
    {
        // Every square plus 0.5 is exact in single precision, so the comparison can be exact even
        // if the device fuses the multiply and the add.
        const Values in{0, 0.25, -1.5, 3.75, 10.125};
        Values out;
        for (double v : in) out.push_back(static_cast<float>(v) * static_cast<float>(v) + 0.5f);
        cases.push_back({"float32", wt::kFloat32, "float", "w[i] = w[i] * w[i] + 0.5f;", in, {}, out, {}});
    }
    {
        // Division by 3 is correctly rounded in double precision only.
        const Values in{1, 1 + 1e-12, -7.25, 1e300, 2.5e-300};
        Values out;
        for (double v : in) out.push_back(v / 3.0);
        cases.push_back({"float64", wt::kFloat64, "double", "w[i] = w[i] / 3.0;", in, {}, out, {}});
    }
    // The integer lists include both ends of their type's range, where a wrong width or sign is
    // most likely to show.
    const Values i8{-128, -7, 0, 5, 127};
    cases.push_back({"int8", wt::kInt8, "char", kIntegerStatement, i8, {}, ShiftedDown<int8_t>(i8), {}});
    const Values i16{-32768, -1001, 0, 999, 32767};
    cases.push_back({"int16", wt::kInt16, "short", kIntegerStatement, i16, {}, ShiftedDown<int16_t>(i16), {}});
    const Values i32{-2147483648.0, -100001, 0, 77777, 2147483647.0};
    cases.push_back({"int32", wt::kInt32, "int", kIntegerStatement, i32, {}, ShiftedDown<int32_t>(i32), {}});
    const Values u8{0, 1, 128, 200, 255};
    cases.push_back({"uint8", wt::kUInt8, "uchar", kIntegerStatement, u8, {}, ShiftedDown<uint8_t>(u8), {}});
    const Values u16{0, 3, 40000, 65535};
    cases.push_back({"uint16", wt::kUInt16, "ushort", kIntegerStatement, u16, {}, ShiftedDown<uint16_t>(u16), {}});
    const Values u32{0, 5, 3000000000.0, 4294967295.0};
    cases.push_back({"uint32", wt::kUInt32, "uint", kIntegerStatement, u32, {}, ShiftedDown<uint32_t>(u32), {}});
    {
        // z * z, with parts that keep every product exact in single precision.
        const Values re{1, 0.5, -2, 3.25}, im{0, 1.5, -0.25, 2};
        // The expected parts are worked out in double and need no rounding: 0.5 + 1.5i gives 0.25
        // - 2.25 = -2 and 2 * 0.5 * 1.5 = 1.5.
        Values outRe, outIm;
        for (std::size_t k = 0; k < re.size(); ++k) {
            outRe.push_back(re[k] * re[k] - im[k] * im[k]);
            outIm.push_back(2 * re[k] * im[k]);
        }
        cases.push_back({"complex_float32", wt::kFloat32 | wt::kComplex, "float2",
                         "float2 z = w[i]; w[i] = (float2)(z.x * z.x - z.y * z.y, 2.0f * z.x * z.y);",
                         re, im, outRe, outIm});
    }
    {
        // i * z / 3: the parts swap places, so real and imaginary order shows.
        const Values re{1, -1e-12, 6, 1e200}, im{2, 3, -9, 0.1};
        // For 1 + 2i the result is -2/3 and 1/3. Swapped parts would give other numbers.
        Values outRe, outIm;
        for (std::size_t k = 0; k < re.size(); ++k) {
            outRe.push_back(-im[k] / 3.0);
            outIm.push_back(re[k] / 3.0);
        }
        cases.push_back({"complex_float64", wt::kFloat64 | wt::kComplex, "double2",
                         "double2 z = w[i]; w[i] = (double2)(-z.y / 3.0, z.x / 3.0);", re, im,
                         outRe, outIm});
    }
    {
        // The kernel multiplies by -i: 1 - 5i becomes -5 - i. The value -32768 sits in the
        // imaginary list because that part is only moved; negated, it would not fit a short.
        const Values re{1, -300, 32767}, im{-5, 7, -32768};
        Values outRe, outIm;
        for (std::size_t k = 0; k < re.size(); ++k) {
            outRe.push_back(im[k]);
            outIm.push_back(static_cast<double>(static_cast<int16_t>(-re[k])));
        }
        cases.push_back({"complex_int16", wt::kInt16 | wt::kComplex, "short2",
                         "w[i] = (short2)(w[i].y, -w[i].x);", re, im, outRe, outIm});
    }
    return cases;
}

// A case of the table under one device memory, set before the case begins.
template <typename Case>
class KernelRunTable : public KernelTest,
                       public ::testing::WithParamInterface<std::tuple<Case, DeviceMemory>> {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // GetParam comes from a base that depends on Case, so it has to be reached through this.
        useDeviceMemory(std::get<1>(this->GetParam()));
    }
    const Case& tableCase() const { return std::get<0>(this->GetParam()); }
};

// Joins the two halves of a parameter into one test name, so that a failure shows both the case
// and the device memory.
std::string CaseName(const std::string& tableCase, const DeviceMemory& memory) {
    return tableCase + "_" + memory.name;
}

// TEST_P builds class names out of the fixture's name, so the template needs a plain named class
// for each table.
class KernelResults : public KernelRunTable<TypeCase> {};

TEST_P(KernelResults, kernelOverOneWaveOfEachType) {
    const TypeCase& c = tableCase();
    std::string source = std::string("kernel void k(global ") + c.clType + "* w) {\n"
                         "  size_t i = get_global_id(0);\n  " + c.statement + "\n}\n";
    if (std::string(c.clType).rfind("double", 0) == 0) {
        if (!CaseDeviceHasDoubles()) GTEST_SKIP() << "the device has no double precision";
        source = "#pragma OPENCL EXTENSION cl_khr_fp64 : enable\n" + source;
    }
    host.setString("src", source);
    makeWaveWith("w", c.type, c.real, c.imaginary);

    // The option's text is joined directly to the wave's name below, so it must bring its own
    // trailing blank or be empty.
    const std::string flags = bufferFlagsOption("flags", 1);
    // The global size follows the case's own number of points, which is 3, 4 or 5 depending on the
    // type.
    ASSERT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={" + std::to_string(c.real.size()) + ",1,1} " + flags + "w"), 0)
        << printed();
    EXPECT_EQ(vFlag(), 0);
    // Compared exactly, with no tolerance, which is why the table's numbers are chosen or rounded
    // to match the kernel's arithmetic.
    EXPECT_EQ(values("w"), c.expectedReal);
    if (c.type & wt::kComplex) {
        EXPECT_EQ(values("w", 1), c.expectedImaginary);
    }
    EXPECT_EQ(printed(), "");
}

INSTANTIATE_TEST_SUITE_P(, KernelResults,
                         ::testing::Combine(::testing::ValuesIn(TypeCases()), ::testing::ValuesIn(deviceMemories)),
                         [](const auto& info) {
                             return CaseName(std::get<0>(info.param).name, std::get<1>(info.param));
                         });

// A kernel over n int waves: argument j becomes w[i] * (j + 2) + j, so each
// wave shows that it was bound at its own position.
class ArgumentCount : public KernelRunTable<int> {};

// Builds a kernel with n parameters and a command line with n waves in the same order. For n = 2
// the body is a0[i] = a0[i] * 2 + 0; a1[i] = a1[i] * 3 + 1;
TEST_P(ArgumentCount, everyWaveIsBoundAtItsPosition) {
    const int n = tableCase();
    const int points = 5;
    std::ostringstream source, waves;
    source << "kernel void k(";
    for (int j = 0; j < n; ++j) source << (j ? ", " : "") << "global int* a" << j;
    source << ") {\n  size_t i = get_global_id(0);\n";
    for (int j = 0; j < n; ++j) source << "  a" << j << "[i] = a" << j << "[i] * " << j + 2 << " + " << j << ";\n";
    source << "}\n";
    host.setString("src", source.str());
    for (int j = 0; j < n; ++j) {
        Values v;
        // Wave j holds 10j to 10j + 4, so no two waves share a value and a swapped pair cannot
        // pass.
        for (int i = 0; i < points; ++i) v.push_back(j * 10 + i);
        makeWaveWith("a" + std::to_string(j), wt::kInt32, v);
        waves << (j ? ", " : "") << "a" << j;
    }

    const std::string flags = bufferFlagsOption("flags", static_cast<std::size_t>(n));
    ASSERT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={5,1,1} " + flags + waves.str()), 0) << printed();
    for (int j = 0; j < n; ++j) {
        Values expected;
        // Wave 1 starts at 10 and must become 10 * 3 + 1 = 31. The formula has to stay in step
        // with the one written into the source above.
        for (int i = 0; i < points; ++i) expected.push_back((j * 10 + i) * (j + 2) + j);
        EXPECT_EQ(values("a" + std::to_string(j)), expected) << "argument " << j;
    }
    EXPECT_EQ(cltest::callCount("clSetKernelArg"), static_cast<std::uint64_t>(n));
}

// Range leaves out its end, so this gives 1 to 12 waves.
INSTANTIATE_TEST_SUITE_P(, ArgumentCount,
                         ::testing::Combine(::testing::Range(1, 13), ::testing::ValuesIn(deviceMemories)),
                         [](const auto& info) {
                             return CaseName(std::to_string(std::get<0>(info.param)) + "_waves",
                                             std::get<1>(info.param));
                         });

class KernelRuns : public KernelTest, public ::testing::WithParamInterface<DeviceMemory> {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        useDeviceMemory(GetParam());
    }
};

const char kAddSource[] =
    "kernel void add(global const float* a, global const float* b, global float* sum) {\n"
    "  size_t i = get_global_id(0);\n"
    "  sum[i] = a[i] + b[i];\n"
    "}\n";

TEST_P(KernelRuns, binaryFromQuorCLCompileRunsLikeTheSource) {
    host.setString("src", kAddSource);
    ASSERT_EQ(run("QuorCLCompile src"), 0) << printed();
    // One byte per point, which lets the length given to OpenCL be compared with the number of
    // points below.
    ASSERT_EQ(host.waveInfo(wave("W_CompiledBinary")).type, wt::kInt8);
    makeWaveWith("a", wt::kFloat32, Values{1, 2, 3, 4});
    makeWaveWith("b", wt::kFloat32, Values{0.5, -2, 10, 100});
    makeWave("sum", wt::kFloat32, {4});
    const std::string flags = bufferFlagsOption("flags", 3);
    // Clears the log, so that the source program made by QuorCLCompile is not counted against the
    // run. The device memory is then set again before the kernel runs.
    cltest::reset();
    useDeviceMemory(memory);

    ASSERT_EQ(quorCL("/KERN=\"add\" /SRCB=W_CompiledBinary /GSZE={4,1,1} " + flags + "a, b, sum"), 0) << printed();
    EXPECT_EQ(values("sum"), (Values{1.5, 0, 13, 104}));
    EXPECT_EQ(cltest::callCount("clCreateProgramWithSource"), 0u);
    const auto binaries = cltest::callLog("clCreateProgramWithBinary");
    ASSERT_EQ(binaries.size(), 1u);
    EXPECT_EQ(binaries[0].fields.at("num_devices"), 1);
    // The whole wave is passed as the binary, with nothing cut off or added.
    EXPECT_EQ(binaries[0].fields.at("length0"), host.waveInfo(wave("W_CompiledBinary")).points);
}

TEST_P(KernelRuns, twoDimensionalKernelWithWorkGroups) {
    // Each work item writes where it is, globally and within its group.
    host.setString("src",
                   "kernel void where(global int* position, global int* inGroup) {\n"
                   "  size_t x = get_global_id(0), y = get_global_id(1);\n"
                   "  size_t i = x + get_global_size(0) * y;\n"
                   "  position[i] = (int)(100 * x + y);\n"
                   "  inGroup[i] = (int)(get_local_id(0) + 10 * get_local_id(1));\n"
                   "}\n");
    // These must agree with the sizes written into the command line below, and the 4 by 2 groups
    // must divide them evenly: 8 / 4 and 6 / 2.
    const int columns = 8, rows = 6;
    makeWave("position", wt::kInt32, {columns, rows});
    makeWave("inGroup", wt::kInt32, {columns, rows});

    const std::string flags = bufferFlagsOption("flags", 2);
    ASSERT_EQ(quorCL("/KERN=\"where\" /SRCT=src /GSZE={8,6,1} /WGRP={4,2,1} " + flags + "position, inGroup"), 0)
        << printed();
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            // The host keeps the first dimension fastest.
            const QIndex element = x + columns * y;
            // The point x = 5, y = 3 is element 5 + 8 * 3 = 29 and holds 503. Swapped dimensions
            // would give 305.
            EXPECT_EQ(host.numericValue(wave("position"), element), 100 * x + y) << x << "," << y;
            // The same point is item 1, 1 of its group, so it holds 1 + 10 * 1 = 11.
            EXPECT_EQ(host.numericValue(wave("inGroup"), element), x % 4 + 10 * (y % 2)) << x << "," << y;
        }
}

// Factor is a plain float, so its wave needs a by-value word. Adding i makes each result depend on
// its own work item.
const char kScaleSource[] =
    "kernel void scale(global const float* in, float factor, global float* out) {\n"
    "  size_t i = get_global_id(0);\n"
    "  out[i] = in[i] * factor + (float)i;\n"
    "}\n";

TEST_P(KernelRuns, hostThreadsRunKernelsAtOnce) {
    // Every thread works in its own data folder on its own numbers.
    const int threads = 8, points = 64;
    host.setString("src", kScaleSource);
    for (int t = 0; t < threads; ++t) {
        const std::string folder = "root:t" + std::to_string(t);
        host.newDataFolder(folder);
        Values in;
        for (int i = 0; i < points; ++i) in.push_back(t * 1000 + i);
        makeWaveWith(folder + ":in", wt::kFloat32, in);
        makeWaveWith(folder + ":factor", wt::kFloat32, Values{static_cast<double>(t + 2)});
        // Word 0x04 makes the input read-only, 0x20 passes the factor by value and 0x02 makes the
        // output write-only.
        makeWaveWith(folder + ":flags", wt::kInt32, bufferWords({0x04, 0x20, 0x02}));
        makeWave(folder + ":out", wt::kFloat32, {points});
    }
    // Starting at -1 shows up a thread that never stored its answer. Each thread writes only its
    // own element, so no lock is needed.
    std::vector<int> codes(threads, -1);
    std::vector<double> flags(threads, -1);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            // Chosen on the worker thread itself, because the short names in the command line are
            // looked up from the current folder. The test relies on one thread's choice not moving
            // the others.
            host.setDataFolder("root:t" + std::to_string(t));
            codes[t] = quorCL("/KERN=\"scale\" /SRCT=src /GSZE={64,1,1} /MFLG=flags in, factor, out");
            flags[t] = host.outputNumber("V_Flag").value_or(-1);
        });
    // All threads must end before their answers are read and before the vectors they refer to go
    // out of scope.
    for (std::thread& w : workers) w.join();

    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(codes[t], 0) << "thread " << t;
        EXPECT_EQ(flags[t], 0) << "thread " << t;
        Values expected;
        // For thread 1, point 2 this is 1002 * 3 + 2 = 3008. A factor or an input taken from
        // another thread's folder would give another number.
        for (int i = 0; i < points; ++i) expected.push_back(static_cast<float>(t * 1000 + i) * (t + 2) + i);
        EXPECT_EQ(values("root:t" + std::to_string(t) + ":out"), expected) << "thread " << t;
    }
    EXPECT_EQ(printed(), "");
}

TEST_P(KernelRuns, runOnThreadsGivesEveryThreadTheResult) {
    // The same line on every thread: the inputs are only read, and every run
    // writes the same results into the one output wave.
    host.setString("src", kScaleSource);
    Values in;
    for (int i = 0; i < 256; ++i) in.push_back(i * 0.5);
    makeWaveWith("in", wt::kFloat32, in);
    makeWaveWith("factor", wt::kFloat32, Values{-3});
    makeWaveWith("flags", wt::kInt32, bufferWords({0x04, 0x20, 0x02}));
    makeWave("out", wt::kFloat32, {256});

    const std::vector<quorhost::ThreadResult> results =
        host.runOnThreads(12, "QuorCL /KERN=\"scale\" /SRCT=src /GSZE={256,1,1} /MFLG=flags in, factor, out");
    ASSERT_EQ(results.size(), 12u);
    for (const quorhost::ThreadResult& r : results) {
        EXPECT_EQ(r.code, 0) << r.error;
        EXPECT_EQ(r.numbers.at("V_Flag"), 0);
    }
    Values expected;
    // Each expected value comes to -0.5 * i: for i = 4 it is 2 * -3 + 4 = -2.
    for (int i = 0; i < 256; ++i) expected.push_back(i * 0.5 * -3 + i);
    EXPECT_EQ(values("out"), expected);
    EXPECT_EQ(values("in"), in);
    // Every thread must enqueue its own kernel. Since all write the same numbers, the output wave
    // alone could not show that a run had been left out.
    EXPECT_EQ(cltest::callCount("clEnqueueNDRangeKernel"), 12u);
}

INSTANTIATE_TEST_SUITE_P(, KernelRuns, ::testing::ValuesIn(deviceMemories),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ops
