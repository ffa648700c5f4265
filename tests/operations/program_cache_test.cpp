// The programs the loaded module keeps between QuorCL runs: a run from the
// text or binary of an earlier one is given its program, and nothing a user
// sees changes but the time. Changed binaries and sources, failed builds,
// included headers, the cleanup message, the bound and its variable, threads,
// and the OpenCL calls of a run with the cache off and on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "KernelTest.h"
#include "support/BufferPoolMode.h"
#include "support/ProcessEnvironment.h"

namespace ops {
namespace {

constexpr int kPoints = 8;
// The variable that bounds the cache, and the bound without it (the manual's).
constexpr char kProgramCacheVariable[] = "QUORCL_PROGRAM_CACHE";
constexpr std::size_t kDefaultBound = 16;

// Adds `step` to every element; each step is a program of its own.
std::string AddSource(int step) {
    return "kernel void addOne(global float* a) { a[get_global_id(0)] += " +
           std::to_string(step) + ".0f; }\n";
}

// Not OpenCL C: the build fails.
const char kBrokenSource[] = "kernel void broken(global float* a) { a[0] = ; }\n";

class ProgramCache : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        if (HasFatalFailure()) return;
        makeHalfRamp("a", kPoints);
    }
    void TearDown() override {
        SetProcessVariable(kProgramCacheVariable, std::nullopt);
        KernelTest::TearDown();
    }

    // A 32-bit float wave of n points holding 0.5 * i.
    void makeHalfRamp(const std::string& path, int n) {
        Handle h = host.makeWave(path, wt::kFloat32, {n});
        auto* data = static_cast<float*>(host.waveData(h));
        for (int i = 0; i < n; ++i) data[i] = 0.5f * static_cast<float>(i);
    }

    // The module loaded again with QUORCL_PROGRAM_CACHE so (none: unset),
    // and every layer counter at zero.
    void reloadWithCacheVariable(const std::optional<std::string>& value) {
        host.unload();
        SetProcessVariable(kProgramCacheVariable, value);
        ASSERT_TRUE(host.load(QUORCL_MODULE_PATH).ok());
        cltest::reset();
    }

    // QuorCL over wave a, from source (string variable `from`) or from a binary wave.
    int runFromSource(const std::string& from = "src") {
        return run("QuorCL /KERN=\"addOne\" /SRCT=" + from + " /GSZE={8,1,1} a");
    }
    int runFromBinary(const std::string& wave = "bin") {
        return run("QuorCL /KERN=\"addOne\" /SRCB=" + wave + " /GSZE={8,1,1} a");
    }
    // Runs step's program and checks that wave a moved on by step.
    void runStep(int step) {
        host.setString("src", AddSource(step));
        const std::vector<float> before = valuesOfA();
        ASSERT_EQ(runFromSource(), 0) << host.history();
        const std::vector<float> after = valuesOfA();
        for (int i = 0; i < kPoints; ++i) ASSERT_EQ(after[i], before[i] + step) << i;
    }

    std::vector<float> valuesOfA() const {
        const auto* data = static_cast<const float*>(host.waveData(host.wave("a")));
        return std::vector<float>(data, data + kPoints);
    }
    // What the ramp of SetUp holds after `added` was added to each element.
    void expectAAdded(float added) const {
        const std::vector<float> a = valuesOfA();
        for (int i = 0; i < kPoints; ++i) EXPECT_EQ(a[i], 0.5f * i + added) << i;
    }

    std::uint64_t builds() const { return cltest::callCount("clBuildProgram"); }
    long long keptPrograms() const { return cltest::liveObjects().programs; }
    long long keptKernels() const { return cltest::liveObjects().kernels; }
};

TEST_F(ProgramCache, aSecondRunOfTheSameTextOrBinaryIsGivenTheFirstRunsProgram) {
    host.setString("src", AddSource(1));
    ASSERT_EQ(run("QuorCLCompile /DEST=bin src"), 0);
    cltest::reset();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(runFromSource(), 0);
        ASSERT_EQ(runFromBinary(), 0);
    }
    expectAAdded(4);
    EXPECT_EQ(builds(), 2u);
    EXPECT_EQ(cltest::callCount("clCreateProgramWithSource"), 1u);
    EXPECT_EQ(cltest::callCount("clCreateProgramWithBinary"), 1u);
    EXPECT_EQ(cltest::callCount("clCreateKernel"), 2u) << "a kernel kept with each program";
    EXPECT_EQ(keptPrograms(), 2);
    EXPECT_EQ(keptKernels(), 2);
    EXPECT_EQ(host.history(), "");
}

TEST_F(ProgramCache, aBinaryWaveChangedInPlaceRunsTheNewProgram) {
    host.setString("src", AddSource(1));
    ASSERT_EQ(run("QuorCLCompile /DEST=bin src"), 0);
    host.setString("src", AddSource(2));
    ASSERT_EQ(run("QuorCLCompile /DEST=other src"), 0);
    ASSERT_EQ(runFromBinary(), 0);
    expectAAdded(1);

    // The other binary's bytes written over the wave's own (made anew where
    // the two binaries differ in length).
    const Handle other = host.wave("other");
    const QIndex length = host.waveInfo(other).points;
    Handle bin = host.wave("bin");
    if (host.waveInfo(bin).points != length) bin = host.makeWave("bin", wt::kInt8, {length});
    std::memcpy(host.waveData(bin), host.waveData(other), static_cast<std::size_t>(length));

    ASSERT_EQ(runFromBinary(), 0) << host.history();
    expectAAdded(3);
    EXPECT_EQ(cltest::callCount("clCreateProgramWithBinary"), 2u);
}

// PoCL's log names a temporary file of its own for every build.
constexpr char kBuildLog[] = "error: expected expression\n";

TEST_F(ProgramCache, aFailedBuildIsBuiltAndShownAgainUntilTheSourceIsFixed) {
    cltest::overrideBuildLog(kBuildLog);
    host.setString("src", kBrokenSource);
    host.clearHistory();
    ASSERT_EQ(run("QuorCL /KERN=\"broken\" /SRCT=src /GSZE={8,1,1} a"), 10002);
    const std::string firstFailure = host.takeHistory();
    ASSERT_EQ(firstFailure, "error: expected expression\rOpenCL error code -11\r");
    EXPECT_EQ(keptPrograms(), 0);

    EXPECT_EQ(run("QuorCL /KERN=\"broken\" /SRCT=src /GSZE={8,1,1} a"), 10002);
    EXPECT_EQ(host.takeHistory(), firstFailure) << "the same log and line again";
    EXPECT_EQ(builds(), 2u);
    EXPECT_EQ(host.outputNumber("V_Flag"), CL_BUILD_PROGRAM_FAILURE);

    host.setString("src", AddSource(1));
    ASSERT_EQ(runFromSource(), 0) << host.history();
    expectAAdded(1);
    EXPECT_EQ(host.outputNumber("V_Flag"), 0);
    EXPECT_EQ(keptPrograms(), 1);
}

// A spelling of a directive that reads a header, or of a name the build
// gives the time of the build: `{}` stands for the header's path in quotes.
struct HeaderSpelling {
    const char* name;
    const char* directive;
};

void PrintTo(const HeaderSpelling& s, std::ostream* out) { *out << s.name; }

// The header's path in quotes put in for "{}".
std::string WithPath(std::string directive, const std::string& quotedPath) {
    const std::size_t at = directive.find("{}");
    if (at != std::string::npos) directive.replace(at, 2, quotedPath);
    return directive;
}

// The header, in a folder of the case's own, that STEP comes from; a
// relative path is looked up from the current folder, which the case makes
// that folder for its length.
class ProgramCacheHeaders : public ProgramCache, public ::testing::WithParamInterface<HeaderSpelling> {
protected:
    void SetUp() override {
        ProgramCache::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("quorcl-include-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(folder);
        before = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        std::filesystem::current_path(before);
        std::filesystem::remove_all(folder);
        ProgramCache::TearDown();
    }
    void writeHeader(int step) { std::ofstream(folder / "step.h") << "#define STEP " << step << ".0f\n"; }

    std::filesystem::path folder, before;
};

TEST_P(ProgramCacheHeaders, aSourceReadingAHeaderOrTheBuildTimeIsBuiltAtEveryRunAndSeesTheEditedHeader) {
#ifdef _WIN32
    GTEST_SKIP() << "the driver behind wine is the Linux PoCL, which cannot open a Windows path";
#else
    const std::string directive = GetParam().directive;
    const bool relative = directive.find("\"step.h\"") != std::string::npos;
    const std::string quoted = "\"" + (folder / "step.h").string() + "\"";
    // Where the source reads no header, STEP is its own, and the header's edit changes nothing.
    const bool readsTheHeader = directive.find("{}") != std::string::npos || relative;
    host.setString("src", WithPath(directive, quoted) +
                              "\nkernel void addOne(global float* a) "
                              "{ a[get_global_id(0)] += STEP; }\n");
    writeHeader(1);
    ASSERT_EQ(runFromSource(), 0) << host.history();
    expectAAdded(1);
    writeHeader(2);
    ASSERT_EQ(runFromSource(), 0) << host.history();
    expectAAdded(readsTheHeader ? 3 : 2);
    EXPECT_EQ(builds(), 2u) << "built at every run";
    EXPECT_EQ(keptPrograms(), 0);
#endif
}

// Every spelling that PoCL and Intel's compiler read as an include, plain and
// with line splices (a backslash, blanks or none, and LF, CR LF or CR) between
// "#" and the word or in the word itself, and the names of the build's time
// and date.
INSTANTIATE_TEST_SUITE_P(, ProgramCacheHeaders, ::testing::Values(
    HeaderSpelling{"include", "#include {}"},
    HeaderSpelling{"include_relative", "#include \"step.h\""},
    HeaderSpelling{"blanks", "  #  \tinclude {}"},
    HeaderSpelling{"splice_after_the_mark", "#\\\ninclude {}"},
    HeaderSpelling{"splice_in_the_word", "#inc\\\nlude {}"},
    HeaderSpelling{"crlf_splice_in_the_word", "#inc\\\r\nlude {}"},
    HeaderSpelling{"cr_splice_in_the_word", "#inc\\\rlude {}"},
    HeaderSpelling{"blanks_in_the_splice", "#inc\\ \t\nlude {}"},
    HeaderSpelling{"comment_after_the_mark", "#/**/include {}"},
    HeaderSpelling{"comment_over_two_lines", "# /* a\n b */ include {}"},
    HeaderSpelling{"digraph", "%:include {}"},
    HeaderSpelling{"digraph_spliced", "%\\\n:inc\\\nlude {}"},
    HeaderSpelling{"trigraph", "?\?=include {}"},
    HeaderSpelling{"trigraph_spliced", "?\?=in\\\r\nclude {}"},
    HeaderSpelling{"trigraph_splice", "#inc?\?/\nlude {}"},
    HeaderSpelling{"form_feed", "#\finclude {}"},
    HeaderSpelling{"vertical_tab", "#\vinclude {}"},
    HeaderSpelling{"import", "#import {}"},
    HeaderSpelling{"import_spliced", "#im\\\nport {}"},
    HeaderSpelling{"include_next", "#include_next {}"},
    HeaderSpelling{"time", "#define STEP (1.0f + 0 * __TIME__[7])"},
    HeaderSpelling{"time_spliced", "#define STEP (1.0f + 0 * __TI\\\nME__[7])"},
    HeaderSpelling{"date", "#define STEP (1.0f + 0 * __DATE__[10])"},
    HeaderSpelling{"date_spliced", "#define STEP (1.0f + 0 * __DA\\\r\nTE__[10])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramCache, theCleanupMessageLeavesNoProgramAlive) {
    host.setString("src", AddSource(1));
    ASSERT_EQ(run("QuorCLCompile /DEST=bin src"), 0);
    const std::uint64_t compileBuilds = builds();
    ASSERT_EQ(runFromSource(), 0);
    ASSERT_EQ(runFromBinary(), 0);
    EXPECT_EQ(keptPrograms(), 2) << "one from source, one from the binary";

    EXPECT_EQ(keptKernels(), 2);
    EXPECT_EQ(host.sendMessage(12), 0);
    EXPECT_EQ(keptPrograms(), 0);
    EXPECT_EQ(keptKernels(), 0) << "the kernels go with their programs";
    ASSERT_EQ(runFromSource(), 0);
    EXPECT_EQ(builds() - compileBuilds, 3u) << "the next run builds again";
    expectAAdded(3);
    host.unload();
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
}

TEST_F(ProgramCache, aSeventeenthProgramLetsTheLeastRecentlyUsedGo) {
    for (int step = 1; step <= static_cast<int>(kDefaultBound); ++step) runStep(step);
    EXPECT_EQ(builds(), 16u);
    runStep(1);  // kept, and now the most recently used: 2 is the oldest
    EXPECT_EQ(builds(), 16u);
    runStep(17);
    EXPECT_EQ(builds(), 17u);
    EXPECT_EQ(keptPrograms(), 16);
    EXPECT_EQ(keptKernels(), 16) << "the kernel of the program let go went with it";
    runStep(1);
    EXPECT_EQ(builds(), 17u) << "1 was used after 2, so it stayed";
    runStep(2);
    EXPECT_EQ(builds(), 18u) << "2 was let go";
    EXPECT_EQ(keptPrograms(), 16);
}

TEST_F(ProgramCache, theVariableSetsTheBound) {
    struct Case {
        std::optional<std::string> value;
        std::uint64_t buildsOfFourRuns;  // steps 1, 2, 3, then 1 again
        long long kept;
    };
    const Case cases[] = {
        {std::nullopt, 3, 3},
        {std::string("0"), 4, 0},
        {std::string("2"), 4, 2},   // 1 was let go for 3
        {std::string("3"), 3, 3},
        {std::string("many"), 3, 3},  // not a number: the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? *c.value : "(unset)");
        reloadWithCacheVariable(c.value);
        makeHalfRamp("a", kPoints);
        for (int step : {1, 2, 3, 1}) runStep(step);
        EXPECT_EQ(builds(), c.buildsOfFourRuns);
        EXPECT_EQ(keptPrograms(), c.kept);
        EXPECT_EQ(keptKernels(), c.kept);
        if (HasFatalFailure()) return;
    }
}

TEST_F(ProgramCache, threadsRunningOneSourceAtOnceKeepOneProgram) {
    constexpr int kThreads = 8;
    host.setString("src",
                   "kernel void addOne(global const float* a, global float* r) {\n"
                   "  size_t i = get_global_id(0); r[i] = a[i] + 1.0f; }\n");
    host.makeWave("r", wt::kFloat32, {kPoints});
    Handle flags = host.makeWave("flags", wt::kInt32, {2});
    static_cast<int*>(host.waveData(flags))[0] = 0x04;
    static_cast<int*>(host.waveData(flags))[1] = 0x02;
    const std::vector<quorhost::ThreadResult> results = host.runOnThreads(
        kThreads, "QuorCL /KERN=\"addOne\" /SRCT=src /GSZE={8,1,1} /MFLG=flags a, r");
    for (const quorhost::ThreadResult& r : results) {
        EXPECT_EQ(r.code, 0) << r.error;
        EXPECT_EQ(r.numbers.at("V_Flag"), 0);
    }
    const auto* data = static_cast<const float*>(host.waveData(host.wave("r")));
    for (int i = 0; i < kPoints; ++i) EXPECT_EQ(data[i], 0.5f * i + 1) << i;
    EXPECT_GE(builds(), 1u);
    EXPECT_LE(builds(), static_cast<std::uint64_t>(kThreads));
    EXPECT_EQ(keptPrograms(), 1) << "two threads that built it at once keep one program";
    EXPECT_EQ(host.history(), "");
}

TEST_F(ProgramCache, aRepeatedRunAsksNothingAgainAndRetainsNothing) {
    host.setString("src", AddSource(1));
    ASSERT_EQ(runFromSource(), 0) << host.history();
    EXPECT_EQ(cltest::callLog("clGetDeviceInfo").size(), PoolKeepsBuffers() ? 2u : 1u)
        << "the first run asks for the local memory (and the pool for its bound)";
    cltest::reset();
    ASSERT_EQ(runFromSource(), 0) << host.history();
    expectAAdded(2);
    EXPECT_EQ(cltest::callCount("clGetDeviceInfo"), 0u);
    for (const char* call : {"clCreateKernel", "clGetKernelInfo", "clGetKernelWorkGroupInfo"})
        EXPECT_EQ(cltest::callCount(call), 0u) << call;
    // Not a retain or a release, but of the buffers made and released
    // without the pool.
    for (const auto& [function, count] : cltest::callCounts()) {
        if (function.rfind("clRetain", 0) == 0 ||
            (function.rfind("clRelease", 0) == 0 &&
             !(function == "clReleaseMemObject" && !PoolKeepsBuffers())))
            ADD_FAILURE() << function << " called " << count << " times";
    }
}

// A kernel kept with its program is lent to the next run, which sets every
// argument again; a run with a wave too few or too many answers as with a new
// kernel, and a kernel whose argument or launch failed is not kept.
class KeptKernels : public ProgramCache {
protected:
    void SetUp() override {
        ProgramCache::SetUp();
        if (HasFatalFailure()) return;
        host.setString("two", "kernel void addB(global float* a, global const float* b) {\n"
                              "  size_t i = get_global_id(0); a[i] += b[i]; }\n");
        Handle b = host.makeWave("b", wt::kFloat32, {kPoints});
        for (int i = 0; i < kPoints; ++i) static_cast<float*>(host.waveData(b))[i] = 10.0f;
    }
    int runTwo(const std::string& waves) {
        return run("QuorCL /KERN=\"addB\" /SRCT=two /GSZE={8,1,1} " + waves);
    }
    std::uint64_t kernelsMade() const { return cltest::callCount("clCreateKernel"); }
};

TEST_F(KeptKernels, aRunWithAWaveTooFewOrTooManyAnswersAsANewKernelWould) {
    struct Case {
        const char* waves;
        cl_int status;
    };
    const Case cases[] = {{"a", CL_INVALID_KERNEL_ARGS}, {"a, b, b", CL_INVALID_ARG_INDEX}};
    // What each wrong run answers with the cache off: a new kernel every run.
    std::string printedOff[2];
    reloadWithCacheVariable(std::string("0"));
    makeHalfRamp("a", kPoints);
    for (int c = 0; c < 2; ++c) {
        host.clearHistory();
        EXPECT_EQ(runTwo(cases[c].waves), 10002);
        EXPECT_EQ(host.outputNumber("V_Flag"), cases[c].status);
        printedOff[c] = host.takeHistory();
    }
    reloadWithCacheVariable(std::nullopt);
    makeHalfRamp("a", kPoints);
    ASSERT_EQ(runTwo("a, b"), 0) << host.history();
    expectAAdded(10);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(cases[c].waves);
        cltest::reset();
        host.clearHistory();
        host.setOutputNumber("V_Flag", 77);
        EXPECT_EQ(runTwo(cases[c].waves), 10002);
        EXPECT_EQ(host.takeHistory(), printedOff[c]);
        EXPECT_EQ(host.outputNumber("V_Flag"), cases[c].status);
        expectAAdded(10);
        // The wave too few: a kernel of its own, whose launch OpenCL refuses,
        // leaving the kept one alone. The wave too many: the kept kernel,
        // which OpenCL refuses the third argument and which is then let go.
        EXPECT_EQ(kernelsMade(), c == 0 ? 1u : 0u);
        EXPECT_EQ(cltest::callCount("clEnqueueNDRangeKernel"), c == 0 ? 1u : 0u);
        EXPECT_EQ(keptKernels(), c == 0 ? 0 : -1);

        cltest::reset();
        ASSERT_EQ(runTwo("a, b"), 0) << host.history();
        expectAAdded(20);
        EXPECT_EQ(kernelsMade(), c == 0 ? 0u : 1u) << "the kept kernel, where there still is one";
        makeHalfRamp("a", kPoints);
        ASSERT_EQ(runTwo("a, b"), 0);
        expectAAdded(10);
    }
}

TEST_F(KeptKernels, eachRunSetsItsOwnArguments) {
    // The kept kernel of a run over a and b is lent to a run over b and a:
    // the arguments are this run's, not the last run's.
    ASSERT_EQ(runTwo("a, b"), 0) << host.history();
    ASSERT_EQ(runTwo("b, a"), 0) << host.history();
    EXPECT_EQ(kernelsMade(), 1u);
    expectAAdded(10);
    const auto* b = static_cast<const float*>(host.waveData(host.wave("b")));
    for (int i = 0; i < kPoints; ++i) EXPECT_EQ(b[i], 10.0f + 0.5f * i + 10.0f) << i;
    EXPECT_EQ(cltest::callCount("clSetKernelArg"), 4u);
}

TEST_F(KeptKernels, theKernelsLocalMemoryIsAskedOnceForTheSameLocalArguments) {
    // The kernel's own local array is half the device's local memory: a local
    // argument of a quarter fits beside it, one of over a half does not,
    // though alone it is within the device.
    const cl_ulong device = CaseDeviceLocalMemSize();
    host.setString("src", "kernel void k(global float* a, local float* t) {\n"
                          "  local float own[" + std::to_string(device / 2 / sizeof(float)) + "];\n"
                          "  size_t i = get_global_id(0); own[i] = 1.0f; t[i] = 1.0f;\n"
                          "  barrier(CLK_LOCAL_MEM_FENCE); a[i] += own[i] + t[i]; }\n");
    Handle flags = host.makeWave("flags", wt::kInt32, {2});
    static_cast<int*>(host.waveData(flags))[1] = 0x10;
    const auto runWithLocal = [&](cl_ulong bytes) {
        host.makeWave("t", wt::kFloat64, {1});
        static_cast<double*>(host.waveData(host.wave("t")))[0] = static_cast<double>(bytes);
        return run("QuorCL /KERN=\"k\" /SRCT=src /GSZE={8,1,1} /WGRP={8,1,1} /MFLG=flags a, t");
    };
    struct Step {
        cl_ulong localBytes;
        int result;
        std::uint64_t queries;  // of the kernel's local memory, so far
    };
    const Step steps[] = {
        {device / 4, 0, 1},          // asked
        {device / 4, 0, 1},          // the same arguments: the kept answer
        {device / 2 + 64, 10002, 2},  // asked again: beyond the device with the kernel's own
        {device / 4, 0, 3},          // and again for these
    };
    float added = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.localBytes);
        EXPECT_EQ(runWithLocal(step.localBytes), step.result) << host.history();
        if (step.result == 0) added += 2;
        expectAAdded(added);
        EXPECT_EQ(cltest::callCount("clGetKernelWorkGroupInfo"), step.queries);
    }
    EXPECT_EQ(host.outputNumber("V_Flag"), 0);
}

// The logged calls of a run by function and text (handles differ between runs).
std::vector<std::string> CallSequence() {
    std::vector<std::string> calls;
    for (const cltest::CallRecord& call : cltest::callLog()) calls.push_back(call.function + " " + call.text);
    return calls;
}

std::vector<std::string> WithoutProgramBuildAndKernel(std::vector<std::string> calls) {
    std::vector<std::string> rest;
    for (const std::string& call : calls)
        if (call.rfind("clCreateProgramWith", 0) != 0 && call.rfind("clBuildProgram", 0) != 0 &&
            call.rfind("clCreateKernel", 0) != 0)
            rest.push_back(call);
    return rest;
}

TEST_F(ProgramCache, theCacheOffMakesEveryRunsCallsAndOnOnlyTheBuildAndKernelAreSkipped) {
    struct Runs {
        std::vector<std::string> first, second;
    };
    // Two runs of a line after a compile and a run of another program (which
    // makes the queue), from a module loaded with the variable so.
    const auto runTwice = [&](const std::optional<std::string>& value, const std::string& line) {
        reloadWithCacheVariable(value);
        makeHalfRamp("a", kPoints);
        EXPECT_EQ(run("QuorCLCompile /DEST=bin src"), 0);
        host.setString("other", AddSource(10));
        EXPECT_EQ(runFromSource("other"), 0);
        Runs runs;
        for (std::vector<std::string>* log : {&runs.first, &runs.second}) {
            cltest::reset();
            host.clearHistory();
            EXPECT_EQ(run(line), 0);
            *log = CallSequence();
        }
        expectAAdded(12);
        return runs;
    };
    host.setString("src", AddSource(1));
    for (const char* from : {"/SRCT=src", "/SRCB=bin"}) {
        SCOPED_TRACE(from);
        const std::string line = std::string("QuorCL /KERN=\"addOne\" ") + from + " /GSZE={8,1,1} a";
        const Runs off = runTwice(std::string("0"), line);
        const Runs on = runTwice(std::nullopt, line);
        ASSERT_NE(WithoutProgramBuildAndKernel(off.second), off.second)
            << "the cache off builds every run";
        EXPECT_EQ(off.second, off.first);
        EXPECT_EQ(on.first, off.first) << "a run that builds makes the calls of one without a cache";
        EXPECT_EQ(on.second, WithoutProgramBuildAndKernel(off.second));
    }

    // A failed build: the same calls, log and line, with the cache on or off.
    host.setString("src", kBrokenSource);
    std::vector<std::string> failed[2];
    std::string printed[2];
    for (int on = 0; on < 2; ++on) {
        reloadWithCacheVariable(on ? std::nullopt : std::optional<std::string>("0"));
        for (int i = 0; i < 2; ++i) {
            cltest::reset();
            cltest::overrideBuildLog(kBuildLog);
            host.clearHistory();
            EXPECT_EQ(run("QuorCL /KERN=\"broken\" /SRCT=src /GSZE={8,1,1} a"), 10002);
        }
        failed[on] = CallSequence();
        printed[on] = host.history();
    }
    EXPECT_EQ(failed[1], failed[0]);
    EXPECT_EQ(printed[1], printed[0]);
}

}  // namespace
}  // namespace ops
