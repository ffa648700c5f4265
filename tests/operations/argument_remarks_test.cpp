// The remarks a successful run makes on its arguments, for real on the
// device: a wave whose type cannot be what its parameter reads, and a wave
// copied back from two arguments. Each is told once for a kept program's
// kernel, argument and wave type, never under /Z, never for a right type,
// and never changes the run: its result, V_Flag and code are those of the
// same run without the remark. A driver that does not tell the declarations
// (refused through the layer, or an answer the module does not know) brings
// no remark and no failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "KernelTest.h"
#include "support/ProcessEnvironment.h"

namespace ops {
namespace {

constexpr int kPoints = 8;
constexpr char kProgramCacheVariable[] = "QUORCL_PROGRAM_CACHE";

// alpha[i] *= beta: a pointer and a value, both float.
const char kScale[] =
    "kernel void scale(global float* alpha, float beta) {\n"
    "  size_t i = get_global_id(0); alpha[i] = alpha[i] * beta; }\n";
const char kScaleRun[] = "QuorCL /KERN=\"scale\" /SRCT=src /GSZE={8,1,1} /MFLG=words alpha, beta";
const char kScaleQuietRun[] =
    "QuorCL /Z /KERN=\"scale\" /SRCT=src /GSZE={8,1,1} /MFLG=words alpha, beta";

const std::string kAlphaRemark =
    "Argument 0, wave \"alpha\" (signed 32-bit, 8 points, word 0): the kernel's parameter is "
    "`__global float* alpha`, which reads it as float, not as signed 32-bit; the run went on\r";
const std::string kBetaRemark =
    "Argument 1, wave \"beta\" (signed 32-bit, 1 point, word 0x20): the kernel's parameter is "
    "`float beta`, which reads it as float, not as signed 32-bit; the run went on\r";

// a[i] += b[i], b read only: given "a, a", each argument has its own buffer.
const char kAdd[] =
    "kernel void add(global float* a, global const float* b) {\n"
    "  size_t i = get_global_id(0); a[i] += b[i]; }\n";
const std::string kSameWaveRemark =
    "Wave \"a\" is given to arguments 0 and 1, each with a buffer of its own copied back into it: "
    "the wave keeps the last copy, argument 1's\r";

// What the scale kernel leaves in a 32-bit integer wave: its bits read as
// floats, times beta, written back as float bits.
std::vector<double> ScaledAsFloatBits(const std::vector<int>& start, float beta) {
    std::vector<double> out;
    for (const int value : start) {
        float f = 0;
        std::memcpy(&f, &value, sizeof f);
        f *= beta;
        std::int32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        out.push_back(bits);
    }
    return out;
}

class ArgumentRemarks : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        if (HasFatalFailure()) return;
        host.setString("src", kScale);
        makeWaveWith("words", wt::kInt32, {0, 0x20});
    }
    void TearDown() override {
        SetProcessVariable(kProgramCacheVariable, std::nullopt);
        KernelTest::TearDown();
    }

    // alpha a 32-bit integer wave of 1..8 (whose bits as floats are tiny
    // numbers), beta a float 2.
    void makeIntegerAlpha() {
        makeWaveWith("alpha", wt::kInt32, Values(start.begin(), start.end()));
        makeWaveWith("beta", wt::kFloat32, {2});
    }
    // A run of the scale kernel over integer alpha, checked to answer as
    // without remarks: code 0, V_Flag 0 and alpha as the kernel leaves it.
    void runScaleOverIntegers(const char* line = kScaleRun) {
        makeIntegerAlpha();
        ASSERT_EQ(run(line), 0) << printed();
        EXPECT_EQ(vFlag(), 0);
        EXPECT_EQ(values("alpha"), ScaledAsFloatBits(start, 2.0f));
    }

    void reloadWithCacheVariable(const std::optional<std::string>& value) {
        host.unload();
        SetProcessVariable(kProgramCacheVariable, value);
        ASSERT_TRUE(host.load(QUORCL_MODULE_PATH).ok());
        cltest::reset();
    }

    const std::vector<int> start = {1, 2, 3, 4, 5, 6, 7, 8};
};

TEST_F(ArgumentRemarks, aWrongWaveTypeIsNamedOnceOverALoopAndTheRunGoesOn) {
    for (int i = 0; i < 5; ++i) runScaleOverIntegers();
    EXPECT_EQ(printed(), kAlphaRemark);
}

TEST_F(ArgumentRemarks, aQuietRunSaysNothingAndLeavesTheRemarkToTheNextRun) {
    for (int i = 0; i < 3; ++i) runScaleOverIntegers(kScaleQuietRun);
    EXPECT_EQ(printed(), "");
    runScaleOverIntegers();
    runScaleOverIntegers();
    EXPECT_EQ(printed(), kAlphaRemark);
}

TEST_F(ArgumentRemarks, eachArgumentAndWaveTypeIsNamedOnce) {
    makeWaveWith("alpha", wt::kInt32, Values(kPoints, 1));
    makeWaveWith("beta", wt::kInt32, {2});
    ASSERT_EQ(run(kScaleRun), 0);
    ASSERT_EQ(run(kScaleRun), 0);
    EXPECT_EQ(printed(), kAlphaRemark + kBetaRemark);

    host.clearHistory();
    makeWaveWith("alpha", wt::kFloat64, Values(kPoints, 1));
    ASSERT_EQ(run(kScaleRun), 0);
    makeWaveWith("alpha", wt::kFloat32, Values(kPoints, 1));
    ASSERT_EQ(run(kScaleRun), 0);
    ASSERT_EQ(run(kScaleRun), 0);
    EXPECT_EQ(printed(),
              "Argument 0, wave \"alpha\" (64-bit float, 8 points, word 0): the kernel's parameter "
              "is `__global float* alpha`, which reads it as float, not as 64-bit float; the run "
              "went on\r");
}

// Right pairs by the rules: a vector by its scalar, a complex wave by its
// part, signedness alone, of a buffer and of a value. (A vector by value is
// in the table of wave_type_fit_test.cpp: Oclgrind's check of uninitialised
// memory ends the process on a kernel that reads one.)
TEST_F(ArgumentRemarks, wavesOfTheRightTypesBringNoRemark) {
    host.setString("src",
                   "kernel void k(global float4* v, global const float2* z, global int* u,\n"
                   "              uint p, float q, global uchar* c) {\n"
                   "  v[0] *= q; u[0] += (int)p + (int)(z[0].x + z[0].y); c[0] += 1; }\n");
    makeWaveWith("v", wt::kFloat32, {1, 2, 3, 4});
    makeWaveWith("z", wt::kFloat32 | wt::kComplex, {1}, {2});
    makeWaveWith("u", wt::kUInt32, {5});
    makeWaveWith("p", wt::kInt32, {30});
    makeWaveWith("q", wt::kFloat32, {3});
    makeWaveWith("c", wt::kInt8, {4});
    makeWaveWith("kWords", wt::kInt32, {0, 0, 0, 0x20, 0x20, 0});
    ASSERT_EQ(run("QuorCL /KERN=\"k\" /SRCT=src /GSZE={1,1,1} /MFLG=kWords v, z, u, p, q, c"), 0)
        << printed();
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(values("v"), Values({3, 6, 9, 12}));
    EXPECT_EQ(values("u"), Values({38}));
    EXPECT_EQ(values("c"), Values({5}));
}

TEST_F(ArgumentRemarks, theRemarksGoWithTheirProgram) {
    // The cleanup message lets the kept program go, and its remarks.
    runScaleOverIntegers();
    EXPECT_EQ(host.sendMessage(12), 0);
    runScaleOverIntegers();
    EXPECT_EQ(printed(), kAlphaRemark + kAlphaRemark);

    // So does an eviction: one program kept, another run between.
    reloadWithCacheVariable("1");
    host.clearHistory();
    runScaleOverIntegers();
    host.setString("other", kAdd);
    makeWaveWith("a", wt::kFloat32, {1});
    ASSERT_EQ(run("QuorCL /KERN=\"add\" /SRCT=other /GSZE={1,1,1} a, beta"), 0) << printed();
    runScaleOverIntegers();
    runScaleOverIntegers();
    EXPECT_EQ(printed(), kAlphaRemark + kAlphaRemark);

    // With the cache off no program is kept: every run remarks.
    reloadWithCacheVariable("0");
    host.clearHistory();
    for (int i = 0; i < 3; ++i) runScaleOverIntegers();
    EXPECT_EQ(printed(), kAlphaRemark + kAlphaRemark + kAlphaRemark);
}

TEST_F(ArgumentRemarks, aKeptProgramAsksForItsKernelsDeclarationsOnce) {
    runScaleOverIntegers();
    const std::uint64_t asked = cltest::callCount("clGetKernelArgInfo");
    EXPECT_GT(asked, 0u);
    EXPECT_EQ(cltest::callCount("clGetKernelInfo"), 1u);
    for (int i = 0; i < 3; ++i) runScaleOverIntegers();
    EXPECT_EQ(cltest::callCount("clGetKernelArgInfo"), asked);
    EXPECT_EQ(cltest::callCount("clGetKernelInfo"), 1u);
    const std::vector<cltest::CallRecord> builds = cltest::callLog("clBuildProgram");
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0].text, "-cl-kernel-arg-info");
}

// Each way the driver may not tell a declaration, through the layer.
struct NotTold {
    const char* name;
    void (*answer)();
};

void RefuseEveryArgumentQuery() {
    cltest::failCallsFrom("clGetKernelArgInfo", 1, CL_KERNEL_ARG_INFO_NOT_AVAILABLE);
}
void RefuseTheTypeName() {
    cltest::failInfo("clGetKernelArgInfo", nullptr, CL_KERNEL_ARG_TYPE_NAME,
                     CL_KERNEL_ARG_INFO_NOT_AVAILABLE);
}
void ThrowFromTheArgumentQuery() { cltest::throwFromCall("clGetKernelArgInfo", 1); }
void RefuseTheCount() { cltest::failCallsFrom("clGetKernelInfo", 1, CL_INVALID_KERNEL); }
void AnswerATypeNameOfTenThousandCharacters() {
    cltest::overrideInfo("clGetKernelArgInfo", nullptr, CL_KERNEL_ARG_TYPE_NAME,
                         cltest::bytesOf(std::string(10000, 'f') + "*"));
}
void AnswerAStructType() {
    cltest::overrideInfo("clGetKernelArgInfo", nullptr, CL_KERNEL_ARG_TYPE_NAME,
                         cltest::bytesOf("struct particle*"));
}
void AnswerAnUnknownQualifier() {
    cltest::overrideInfo("clGetKernelArgInfo", nullptr, CL_KERNEL_ARG_ADDRESS_QUALIFIER,
                         cltest::bytesOf(cl_kernel_arg_address_qualifier{0x7777}));
}

const NotTold kNotTold[] = {
    {"everyArgumentQueryRefused", RefuseEveryArgumentQuery},
    {"theTypeNameRefused", RefuseTheTypeName},
    {"theDriverThrows", ThrowFromTheArgumentQuery},
    {"theCountRefused", RefuseTheCount},
    {"aTypeNameOfTenThousandCharacters", AnswerATypeNameOfTenThousandCharacters},
    {"aStructType", AnswerAStructType},
    {"anUnknownQualifier", AnswerAnUnknownQualifier},
};

class ArgumentRemarksNotTold : public ArgumentRemarks,
                               public ::testing::WithParamInterface<NotTold> {};

TEST_P(ArgumentRemarksNotTold, bringNoRemarkAndNoFailure) {
    GetParam().answer();
    runScaleOverIntegers();
    runScaleOverIntegers();
    EXPECT_EQ(printed(), "");
    // The kernel is kept with its program where the driver tells its
    // parameter count, which a kept kernel's lending needs.
    const bool countTold = std::string(GetParam().name) != "theCountRefused";
    EXPECT_EQ(cltest::liveObjects().kernels, countTold ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Driver, ArgumentRemarksNotTold, ::testing::ValuesIn(kNotTold),
                         [](const auto& info) { return std::string(info.param.name); });

// A type the module does not know is never judged, nor is a kernel's
// parameter past the waves a driver's declaration covers.
TEST_F(ArgumentRemarks, aParameterOfAStructTypeIsNotJudged) {
    host.setString("src",
                   "typedef struct { float x; float y; } point;\n"
                   "kernel void k(global point* p) { p[get_global_id(0)].x += 1.0f; }\n");
    makeWaveWith("p", wt::kInt32, Values(2 * kPoints, 0));
    ASSERT_EQ(run("QuorCL /KERN=\"k\" /SRCT=src /GSZE={8,1,1} p"), 0) << printed();
    EXPECT_EQ(printed(), "");
}

// Hundreds of kernels in one program: only the kernel that runs is asked
// for, and its remark is made as for a program of one.
TEST_F(ArgumentRemarks, aProgramOfHundredsOfKernelsAsksOnlyForTheKernelThatRuns) {
    constexpr int kKernels = 300;
    std::string source;
    for (int k = 0; k < kKernels; ++k)
        source += "kernel void k" + std::to_string(k) +
                  "(global float* alpha, float beta) { alpha[get_global_id(0)] *= beta + " +
                  std::to_string(k) + ".0f; }\n";
    host.setString("src", source);
    const std::string line =
        "QuorCL /KERN=\"k" + std::to_string(kKernels - 1) + "\" /SRCT=src /GSZE={8,1,1} " +
        "/MFLG=words alpha, beta";
    makeIntegerAlpha();
    ASSERT_EQ(run(line), 0) << printed();
    ASSERT_EQ(run(line), 0) << printed();
    EXPECT_EQ(printed(), kAlphaRemark);
    EXPECT_EQ(cltest::callCount("clGetKernelInfo"), 1u);
}

TEST_F(ArgumentRemarks, theSameWaveTwiceKeepsTheLastCopyAndSaysSoOnce) {
    host.setString("src", kAdd);
    for (int i = 0; i < 3; ++i) {
        makeWaveWith("a", wt::kFloat32, {1, 2, 3, 4});
        ASSERT_EQ(run("QuorCL /KERN=\"add\" /SRCT=src /GSZE={4,1,1} a, a"), 0) << printed();
        EXPECT_EQ(values("a"), Values({1, 2, 3, 4})) << "argument 1's copy, unchanged, came last";
    }
    EXPECT_EQ(printed(), kSameWaveRemark);

    // The second copied in only: the first's copy is the one that comes back.
    host.clearHistory();
    makeWaveWith("a", wt::kFloat32, {1, 2, 3, 4});
    makeWaveWith("addWords", wt::kInt32, {0, 0x04});
    ASSERT_EQ(run("QuorCL /KERN=\"add\" /SRCT=src /GSZE={4,1,1} /MFLG=addWords a, a"), 0);
    EXPECT_EQ(values("a"), Values({2, 4, 6, 8}));
    EXPECT_EQ(printed(), "");

    // Over the wave's own memory, OpenCL does not define which write stays;
    // said once, whichever of the two is over it.
    host.clearHistory();
    for (const char* words : {"{0, 0x08}", "{0x08, 0x08}"}) {
        run(std::string("Make /O /Y=4 /N=(2) addWords = ") + words);
        ASSERT_EQ(run("QuorCL /KERN=\"add\" /SRCT=src /GSZE={4,1,1} /MFLG=addWords a, a"), 0);
    }
    EXPECT_EQ(printed(),
              "Wave \"a\" is given to arguments 0 and 1, whose buffers each bring it back, one or "
              "more over the wave's own memory (0x08): which of them the wave keeps is not "
              "defined\r");

    // Quiet, with the cache off: nothing, on every run.
    reloadWithCacheVariable("0");
    host.clearHistory();
    ASSERT_EQ(run("QuorCL /Z /KERN=\"add\" /SRCT=src /GSZE={4,1,1} a, a"), 0);
    EXPECT_EQ(printed(), "");
}

// Whether the platform's driver tells a parameter's type for a program made
// from one of its own binaries (PoCL 3.1 and Oclgrind do; Intel's runtime
// does not).
bool DriverTellsTypesOfBinaries(const std::vector<unsigned char>& binary) {
    const std::vector<cl_platform_id> platforms = cltest::realPlatforms();
    cl_device_id device = cltest::realDevices(platforms[0])[0];
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
    const unsigned char* bytes = binary.data();
    const std::size_t length = binary.size();
    cl_program program =
        clCreateProgramWithBinary(context, 1, &device, &length, &bytes, nullptr, nullptr);
    char name[64] = "";
    bool told = false;
    if (clBuildProgram(program, 1, &device, nullptr, nullptr, nullptr) == CL_SUCCESS) {
        cl_kernel kernel = clCreateKernel(program, "scale", nullptr);
        told = clGetKernelArgInfo(kernel, 0, CL_KERNEL_ARG_TYPE_NAME, sizeof name, name,
                                  nullptr) == CL_SUCCESS;
        clReleaseKernel(kernel);
    }
    clReleaseProgram(program);
    clReleaseContext(context);
    return told;
}

TEST_F(ArgumentRemarks, aRunFromABinaryRemarksWhereTheDriverTellsItsDeclarations) {
    ASSERT_EQ(run("QuorCLCompile /DEST=bin src"), 0) << printed();
    const Handle bin = wave("bin");
    const auto* data = static_cast<const unsigned char*>(host.waveData(bin));
    const std::vector<unsigned char> binary(data, data + host.waveInfo(bin).points);
    const bool told = DriverTellsTypesOfBinaries(binary);
    cltest::reset();
    host.clearHistory();

    makeIntegerAlpha();
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(run("QuorCL /KERN=\"scale\" /SRCB=bin /GSZE={8,1,1} /MFLG=words alpha, beta"), 0);
    EXPECT_EQ(printed(), told ? kAlphaRemark : "");
    EXPECT_EQ(cltest::callLog("clBuildProgram").at(0).fields.at("options_null"), 1)
        << "a build from a binary takes no options";
}

}  // namespace
}  // namespace ops
