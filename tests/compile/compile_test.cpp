// QuorCLCompile through the stand-in host: the binary wave, the build log,
// V_Flag, the printed line and /Z, the destination, platform rounding and
// device selection, with the layer to inject failures and change answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/TwoDeviceModuleTest.h"

namespace {

constexpr int kInt8Type = 8;
// Neither 0 nor a negative OpenCL error code, so finding 42 afterwards shows that the operation
// did not write V_Flag.
constexpr double kUntouchedFlag = 42;
const char kUntouchedLog[] = "from before";
const char kDevAndDtypMessage[] = "Only one of the /DEV or /DTYP flags may be specified\r";

// PoCL's binaries start with this tag. Their contents depend on what its
// kernel cache held at build time, so two builds of one source may differ.
const char kPoclBinaryTag[] = "poclbin";

// The comparison includes the string's terminating zero: seven letters plus one byte, so a wave
// shorter than 8 bytes is rejected before memcmp reads it.
bool StartsWithPoclTag(const std::vector<signed char>& bytes) {
    return bytes.size() >= sizeof kPoclBinaryTag &&
           std::memcmp(bytes.data(), kPoclBinaryTag, sizeof kPoclBinaryTag) == 0;
}

// Takes one byte per point, so it fits 8-bit waves only. The result is a copy, which lets a test
// compare the contents from before and after another run.
std::vector<signed char> BytesOfWave(quorhost::Host& host, Handle wave) {
    const quorhost::WaveInfo info = host.waveInfo(wave);
    const auto* data = static_cast<const signed char*>(host.waveData(wave));
    return std::vector<signed char>(data, data + info.points);
}

class Compile : public TwoDeviceModuleTest {
protected:
    void SetUp() override {
        TwoDeviceModuleTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the host must not
        // be used until this has been checked.
        if (HasFatalFailure()) return;
        host.setString("src", kAddOneSource);
        host.setString("broken", kBrokenSource);
    }

    // Output variables with values no call of the test would give them.
    void presetOutputs() {
        host.setOutputNumber("V_Flag", kUntouchedFlag);
        host.setOutputString("S_BuildLog", kUntouchedLog);
    }
    void expectOutputsUntouched() {
        EXPECT_EQ(host.outputNumber("V_Flag"), kUntouchedFlag);
        EXPECT_EQ(host.outputString("S_BuildLog"), kUntouchedLog);
    }

    // The platform and device index pairs the module has made contexts for
    // are not visible; a compile whose program creation fails stops right
    // after the context lookup, without building.
    void stopAfterContextLookup() {
        // Every creation from the first one on fails, so a test can run the operation several
        // times and have each run stop at the same place.
        cltest::failCallsFrom("clCreateProgramWithSource", 1, CL_OUT_OF_HOST_MEMORY);
    }
};

TEST_F(Compile, sourceThatBuildsGivesTheBinaryWave) {
    presetOutputs();
    ASSERT_EQ(run("QuorCLCompile src"), 0);
    EXPECT_EQ(host.outputNumber("V_Flag"), 0);
    const std::string log = host.outputString("S_BuildLog").value_or("<none>");
    EXPECT_NE(log, kUntouchedLog);
    EXPECT_EQ(log.find('\n'), std::string::npos) << "line ends are carriage returns";
    EXPECT_EQ(host.history(), "");

    const Handle wave = host.wave("root:W_CompiledBinary");
    ASSERT_NE(wave, nullptr);
    const quorhost::WaveInfo info = host.waveInfo(wave);
    EXPECT_EQ(info.type, kInt8Type);
    ASSERT_EQ(info.dims.size(), 1u);
    EXPECT_GT(info.points, 0);
    const std::vector<cltest::CallRecord> sources = cltest::callLog("clCreateProgramWithSource");
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].text, kAddOneSource);
    // The operation has to release its program once the binary is copied; a count above 0 means a
    // leaked reference.
    EXPECT_EQ(cltest::liveObjects().programs, 0);

    EXPECT_TRUE(StartsWithPoclTag(BytesOfWave(host, wave)));
}

TEST_F(Compile, theBinaryRunsWithQuorCL) {
    ASSERT_EQ(run("QuorCLCompile src"), 0);
    makeHalfRamp("a", 8);
    ASSERT_EQ(run("QuorCL /SRCB=W_CompiledBinary /KERN=\"addOne\" /GSZE={8,1,1} a"), 0);
    const auto* data = static_cast<const float*>(host.waveData(host.wave("a")));
    // Point 3 goes from 1.5 to 2.5. Halves of small integers are exact in a float, so plain
    // equality is good enough here.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(data[i], 0.5f * static_cast<float>(i) + 1.0f) << i;
    // The one source program belongs to the compile and the one binary program to QuorCL, so the
    // kernel was not rebuilt from text. A single context for both runs shows that the second
    // operation reuses the first one's.
    EXPECT_EQ(cltest::callCount("clCreateProgramWithSource"), 1u);
    EXPECT_EQ(cltest::callCount("clCreateProgramWithBinary"), 1u);
    EXPECT_EQ(cltest::callCount("clCreateContext"), 1u);
}

TEST_F(Compile, syntaxErrorSetsTheStatusAndTheLogAndPrintsUnlessQuiet) {
    // /Z without a value acts like /Z=1, and /Z=0 like no flag at all. Quiet turns the result
    // 10002 into 0 and drops the printed line, but V_Flag and the log are still set, so a caller
    // can detect the failure. The printed -11 is CL_BUILD_PROGRAM_FAILURE.
    const struct {
        const char* flags;
        int code;
        const char* printed;
    } cases[] = {
        {"", 10002, "\rOpenCL error code -11\r"},
        {"/Z=0 ", 10002, "\rOpenCL error code -11\r"},
        {"/Z ", 0, ""},
        {"/Z=1 ", 0, ""},
    };
    for (const auto& c : cases) {
        host.clearHistory();
        presetOutputs();
        EXPECT_EQ(run(std::string("QuorCLCompile ") + c.flags + "broken"), c.code) << c.flags;
        EXPECT_EQ(host.history(), c.printed) << c.flags;
        EXPECT_EQ(host.outputNumber("V_Flag"), CL_BUILD_PROGRAM_FAILURE) << c.flags;
        const std::string log = host.outputString("S_BuildLog").value_or("");
        EXPECT_NE(log.find("error"), std::string::npos) << c.flags << ": " << log;
        EXPECT_EQ(log.find('\n'), std::string::npos) << c.flags;
        // No wave may appear at any point of the loop, as a failed build has no binary to store.
        EXPECT_EQ(host.wave("W_CompiledBinary"), nullptr) << c.flags;
    }
    EXPECT_EQ(cltest::liveObjects().programs, 0);
}

TEST_F(Compile, buildLogLineFeedsBecomeCarriageReturns) {
    // Line feeds are replaced one for one and existing carriage returns stay, so the length does
    // not change: the five characters of "a\r\nb\n" become "a\r\rb\r", with two returns in the
    // middle.
    const struct {
        std::vector<unsigned char> answer;
        std::string log;
    } cases[] = {
        {cltest::bytesOf("a\r\nb\n"), "a\r\rb\r"},
        {cltest::bytesOf("\n\nx"), "\r\rx"},
        {cltest::bytesOf(""), ""},
        {{'u', 'p', 0, 'm', 'o', 'r', 'e', 0}, "up"},  // the log ends at its first zero byte
    };
    for (const auto& c : cases) {
        // Clears the answer and the call counts of the previous case, so that the first
        // clBuildProgram of this run is the one that fails.
        cltest::reset();
        cltest::overrideInfo("clGetProgramBuildInfo", nullptr, CL_PROGRAM_BUILD_LOG, c.answer);
        cltest::failCall("clBuildProgram", 1, CL_BUILD_PROGRAM_FAILURE);
        EXPECT_EQ(run("QuorCLCompile /Z src"), 0);
        EXPECT_EQ(host.outputNumber("V_Flag"), CL_BUILD_PROGRAM_FAILURE);
        EXPECT_EQ(host.outputString("S_BuildLog"), c.log);
    }
}

TEST_F(Compile, overriddenLogOfASuccessfulBuildIsConverted) {
    // The same conversion has to happen on the success path, where the log may hold warnings.
    cltest::overrideBuildLog("a\r\nb\n");
    ASSERT_EQ(run("QuorCLCompile src"), 0);
    EXPECT_EQ(host.outputNumber("V_Flag"), 0);
    EXPECT_EQ(host.outputString("S_BuildLog"), "a\r\rb\r");
}

TEST_F(Compile, destinationInAnotherFolderReplacesItsWave) {
    host.newDataFolder("root:out");
    // The existing wave differs in both type and length from what the compile produces, so the
    // checks below can tell a replaced wave from one that was left in place.
    host.makeWave("root:out:bin", 4, {3});
    ASSERT_EQ(run("QuorCLCompile /DEST=root:out:bin src"), 0);

    const Handle wave = host.wave("root:out:bin");
    ASSERT_NE(wave, nullptr);
    const quorhost::WaveInfo info = host.waveInfo(wave);
    EXPECT_EQ(info.type, kInt8Type);
    EXPECT_EQ(info.dims, std::vector<QIndex>{info.points});
    EXPECT_GT(info.points, 3);
    // With /DEST given, the default name must not be used as well, neither in the current folder
    // nor in the destination's folder.
    EXPECT_EQ(host.wave("root:W_CompiledBinary"), nullptr);
    EXPECT_EQ(host.wave("root:out:W_CompiledBinary"), nullptr);
}

TEST_F(Compile, destinationNameWithoutAFolderIsInTheCurrentFolder) {
    host.newDataFolder("root:work");
    // Moving away from root separates "current folder" from "root": both the bare /DEST name and
    // the default name must land in root:work.
    host.setDataFolder("root:work");
    ASSERT_EQ(run("QuorCLCompile /DEST=mine src"), 0);
    EXPECT_NE(host.wave("root:work:mine"), nullptr);
    ASSERT_EQ(run("QuorCLCompile src"), 0);
    EXPECT_NE(host.wave("root:work:W_CompiledBinary"), nullptr);
    EXPECT_EQ(host.wave("root:W_CompiledBinary"), nullptr);
}

TEST_F(Compile, platformValueIsRoundedHalfUpWithoutASignCheck) {
    // The expected indexes match adding 0.5 and cutting off the fraction toward zero: 1.5 gives
    // 2.0 and so 2, 0.49 gives 0.99 and so 0, -0.9 gives -0.4 and so 0, and -1 gives -0.5 and so
    // 0. Rounding down instead would turn the two negative values into -1.
    const struct {
        const char* value;
        int platform;
    } cases[] = {{"1.5", 2}, {"1.4", 1}, {"0.5", 1}, {"0.49", 0}, {"-0.9", 0}, {"-1", 0}};
    for (const auto& c : cases) {
        // A fresh module, so that its context cache is empty.
        host.unload();
        ASSERT_TRUE(host.load(QUORCL_MODULE_PATH).ok());
        cltest::reset();
        // Three copies of the list guarantee that indexes 0 to 2 exist even on a machine with a
        // single platform.
        cltest::repeatPlatformList(3);
        stopAfterContextLookup();

        EXPECT_EQ(run(std::string("QuorCLCompile /Z /PLTM=") + c.value + " src"), 0) << c.value;
        // Quiet hides the failure from the return code, so V_Flag is what proves that the run
        // reached program creation and was not refused earlier.
        EXPECT_EQ(host.outputNumber("V_Flag"), CL_OUT_OF_HOST_MEMORY) << c.value;
        EXPECT_EQ(cltest::callCount("clCreateContext"), 1u) << c.value;
        // The same pair again is a cache hit; any other platform makes a context.
        EXPECT_EQ(run("QuorCLCompile /Z /PLTM=" + std::to_string(c.platform) + " src"), 0);
        EXPECT_EQ(cltest::callCount("clCreateContext"), 1u)
            << c.value << " did not select platform " << c.platform;
    }
}

TEST_F(Compile, platformRoundedBeyondTheListIsRefused) {
    // The machine's platforms listed twice: the last index is 2 * count - 1.
    cltest::repeatPlatformList(2);
    const std::size_t listed = 2 * cltest::realPlatforms().size();
    presetOutputs();
    EXPECT_EQ(run("QuorCLCompile /PLTM=" + std::to_string(listed - 1) + ".5 src"), 1506);
    expectOutputsUntouched();
    EXPECT_EQ(host.history(), "There is no OpenCL platform " + std::to_string(listed) +
                                  ": /PLTM counts from 0, and this machine has " +
                                  std::to_string(listed) + " platforms (QuorCLInfo lists them)\r");
    host.clearHistory();
    EXPECT_EQ(run("QuorCLCompile /Z /PLTM=" + std::to_string(listed) + " src"), 1506);
    expectOutputsUntouched();
    EXPECT_EQ(host.history(), "");
    EXPECT_EQ(cltest::callCount("clCreateContext"), 0u);
}

TEST_F(Compile, devAndDtypTogetherAreRefusedEvenWhenQuiet) {
    for (const char* quiet : {"", "/Z ", "/Z=1 "}) {
        host.clearHistory();
        presetOutputs();
        // The conflict is a usage error rather than an OpenCL failure, so /Z changes neither the
        // result 3 nor the printed message.
        EXPECT_EQ(run(std::string("QuorCLCompile ") + quiet + "/DEV=0 /DTYP=\"GPU\" src"), 3)
            << quiet;
        EXPECT_EQ(host.history(), kDevAndDtypMessage) << quiet;
        expectOutputsUntouched();
    }
    // The flags are compared before the module touches OpenCL, and this count covers all three
    // runs.
    EXPECT_EQ(cltest::totalCalls(), 0u);
}

TEST_F(Compile, deviceTypeNamesSelectTheSameDeviceInAnyCase) {
    // Only the type the second device reports is changed, so choosing it must come from matching
    // the type and not from a default index.
    cltest::overrideDeviceType(devices[1], CL_DEVICE_TYPE_GPU);
    stopAfterContextLookup();
    for (const char* name : {"gpu", "GPU", "Gpu"})
        EXPECT_EQ(run(std::string("QuorCLCompile /Z /DTYP=\"") + name + "\" src"), 0) << name;
    const std::vector<cltest::CallRecord> contexts = cltest::callLog("clCreateContext");
    // Three spellings but one context: each resolves to the same platform and device pair, so the
    // second and third runs find it cached.
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(contexts[0].fields.at("device0"), cltest::addressOf(devices[1]));
    // One creation per run shows that all three got past the device lookup.
    EXPECT_EQ(cltest::callCount("clCreateProgramWithSource"), 3u);
}

TEST_F(Compile, deviceTypeProblemsPrintTheirMessage) {
    // Equal to the number of platforms, hence one past the last valid index, as indexes start at
    // 0.
    const std::string pastTheLastPlatform = std::to_string(cltest::realPlatforms().size());
    // Names must match in full apart from case, so a leading space, a plural or an empty text is
    // unknown. "accelerator" is a known name without a matching device, and /Z does not silence
    // its message. The value -1.6 becomes -1.1 after adding 0.5 and is cut to -1, which is out of
    // range, unlike the -1 of the rounding test.
    const struct {
        std::string flags;
        const char* printed;
    } cases[] = {
        {"/DTYP=\" GPU\"", "Unknown device type string\r"},
        {"/DTYP=\"GPUS\"", "Unknown device type string\r"},
        {"/DTYP=\"\"", "Unknown device type string\r"},
        {"/Z /DTYP=\"accelerator\"", "No device of requested type available\r"},
        {"/PLTM=" + pastTheLastPlatform + " /DTYP=\"GPU\"", "Invalid OpenCL platform index\r"},
        {"/PLTM=-1.6 /DTYP=\"GPU\"", "Invalid OpenCL platform index\r"},
    };
    for (const auto& c : cases) {
        host.clearHistory();
        presetOutputs();
        cltest::reset();
        // Set again in every round because the reset above drops the overrides along with the call
        // log.
        cltest::overrideDeviceType(devices[1], CL_DEVICE_TYPE_GPU);
        EXPECT_EQ(run("QuorCLCompile " + c.flags + " src"), 1506) << c.flags;
        EXPECT_EQ(host.history(), c.printed) << c.flags;
        expectOutputsUntouched();
        EXPECT_EQ(cltest::callCount("clCreateContext"), 0u) << c.flags;
    }
}

TEST_F(Compile, unknownDeviceTypeIsJudgedBeforeAnyOpenCLCall) {
    for (const char* name : {" GPU", "GPUS", ""}) {
        EXPECT_EQ(run(std::string("QuorCLCompile /DTYP=\"") + name + "\" src"), 1506) << name;
    }
    EXPECT_EQ(cltest::totalCalls(), 0u);
}

TEST_F(Compile, openCLFailureWhileResolvingTheTypeIsReportedEvenWhenQuiet) {
    // Resolving /DTYP needs both the platform list and the device list, and a failure in either
    // ends the run with 10002 and the printed code -6, CL_OUT_OF_HOST_MEMORY. The log is set to
    // empty here, not left as it was.
    const char* functions[] = {"clGetPlatformIDs", "clGetDeviceIDs"};
    for (const char* function : functions) {
        host.clearHistory();
        presetOutputs();
        cltest::reset();
        cltest::failCall(function, 1, CL_OUT_OF_HOST_MEMORY);
        EXPECT_EQ(run("QuorCLCompile /Z /DTYP=\"CPU\" src"), 10002) << function;
        EXPECT_EQ(host.history(), "\rOpenCL error code -6\r") << function;
        EXPECT_EQ(host.outputNumber("V_Flag"), CL_OUT_OF_HOST_MEMORY) << function;
        EXPECT_EQ(host.outputString("S_BuildLog"), "") << function;
    }
    // The same failure in the context lookup, after /DTYP, is quiet.
    host.clearHistory();
    cltest::reset();
    // Failing the third call instead of the first lets /DTYP resolve normally. The error then
    // falls in the part that honours /Z: result 0 and no printed line, with the code only in
    // V_Flag.
    cltest::failCall("clGetPlatformIDs", 3, CL_OUT_OF_HOST_MEMORY);
    EXPECT_EQ(run("QuorCLCompile /Z /DTYP=\"CPU\" src"), 0);
    EXPECT_EQ(host.history(), "");
    EXPECT_EQ(host.outputNumber("V_Flag"), CL_OUT_OF_HOST_MEMORY);
}

TEST_F(Compile, deviceIndexBeyondTheListIsDeviceNotFound) {
    // Indexes start at 0, so 2 is one past the fixture's two devices. Unlike a platform index out
    // of range, this is reported as an OpenCL error, -1, with V_Flag and an empty log set.
    EXPECT_EQ(run("QuorCLCompile /DEV=2 src"), 10002);
    EXPECT_EQ(host.outputNumber("V_Flag"), CL_DEVICE_NOT_FOUND);
    EXPECT_EQ(host.outputString("S_BuildLog"), "");
    EXPECT_EQ(host.history(), "\rOpenCL error code -1\r");
    EXPECT_EQ(cltest::callCount("clCreateContext"), 0u);
}

TEST_F(Compile, sourceIsCompiledUpToAZeroByte) {
    const std::string good = kAddOneSource;
    // The zero byte is added as a counted string, because a literal containing it would be cut off
    // there. The text behind it would not build, so success shows that it was dropped.
    host.setString("src", good + std::string(1, '\0') + "this is not OpenCL C");
    ASSERT_EQ(run("QuorCLCompile src"), 0);
    const std::vector<cltest::CallRecord> sources = cltest::callLog("clCreateProgramWithSource");
    ASSERT_EQ(sources.size(), 1u);
    // The length handed to OpenCL stops before the zero byte and does not count it.
    EXPECT_EQ(sources[0].fields.at("length0"), static_cast<long long>(good.size()));
    EXPECT_EQ(sources[0].text, good);
    EXPECT_NE(host.wave("W_CompiledBinary"), nullptr);
}

TEST_F(Compile, failedCompileLeavesAnEarlierBinaryWaveAlone) {
    ASSERT_EQ(run("QuorCLCompile src"), 0);
    const Handle wave = host.wave("W_CompiledBinary");
    ASSERT_NE(wave, nullptr);
    const std::vector<signed char> before = BytesOfWave(host, wave);

    EXPECT_EQ(run("QuorCLCompile /Z broken"), 0);
    EXPECT_EQ(host.outputNumber("V_Flag"), CL_BUILD_PROGRAM_FAILURE);
    // The handle must be the same one, not a new wave with equal contents; the assertion also
    // protects the read on the next line.
    ASSERT_EQ(host.wave("W_CompiledBinary"), wave);
    EXPECT_EQ(BytesOfWave(host, wave), before);
}

TEST_F(Compile, refusedBinaryQueryCopiesNothingAndMakesNoWave) {
    presetOutputs();
    // Only the query for the binaries is refused; the build and the size query still succeed. The
    // outputs stay untouched all the same, so on this path a good build alone does not set V_Flag
    // or the log.
    cltest::failProgramInfo(CL_PROGRAM_BINARIES, CL_INVALID_VALUE);
    EXPECT_EQ(run("QuorCLCompile src"), 1506);
    expectOutputsUntouched();
    EXPECT_EQ(host.history(), "");
    EXPECT_EQ(host.wave("W_CompiledBinary"), nullptr);
    EXPECT_EQ(cltest::liveObjects().programs, 0);
    // The sizes were obtained before the binaries were asked for.
    std::vector<long long> params;
    for (const cltest::CallRecord& call : cltest::callLog("clGetProgramInfo"))
        params.push_back(call.fields.at("param"));
    // front() and back() on an empty vector are undefined, so the test has to stop here if no
    // query was logged.
    ASSERT_FALSE(params.empty());
    EXPECT_EQ(params.front(), CL_PROGRAM_BINARY_SIZES);
    EXPECT_EQ(params.back(), CL_PROGRAM_BINARIES);
}

TEST_F(Compile, waveIsAsLongAsTheFirstReportedBinary) {
    // Sizes the layer reports, with binaries it writes nothing into (PoCL
    // itself must not be asked for binaries it was not asked the sizes of).
    const struct {
        // Only the first size counts: {3, 9} gives a wave of 3 points. A first size of 0, or no
        // sizes at all, ends with 1506 and no wave.
        std::vector<std::size_t> sizes;
        int code;
    } cases[] = {{{5}, 0}, {{3, 9}, 0}, {{0}, 1506}, {{}, 1506}};
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a name of its own, so a wave made by an earlier case cannot be mistaken
        // for this one's result.
        const std::string name = "bin" + std::to_string(n++);
        cltest::reset();
        presetOutputs();
        cltest::overrideInfo("clGetProgramInfo", nullptr, CL_PROGRAM_BINARY_SIZES,
                             cltest::bytesOf(c.sizes));
        // The answer to this query is an array of pointers, so it needs one pointer-sized entry
        // for each reported size.
        cltest::overrideInfo("clGetProgramInfo", nullptr, CL_PROGRAM_BINARIES,
                             cltest::bytesOf(std::vector<std::uintptr_t>(c.sizes.size(), 0)));
        const std::string label = std::to_string(c.sizes.size()) + " sizes";
        EXPECT_EQ(run("QuorCLCompile /DEST=" + name + " src"), c.code) << label;
        const Handle wave = host.wave(name);
        if (c.code != 0) {
            expectOutputsUntouched();
            EXPECT_EQ(wave, nullptr) << label;
            continue;
        }
        ASSERT_NE(wave, nullptr) << label;
        EXPECT_EQ(host.waveInfo(wave).dims, std::vector<QIndex>{static_cast<QIndex>(c.sizes[0])});
        // Nothing was written into the binary's buffer, so the expected zeros show that the module
        // clears it before asking.
        EXPECT_EQ(BytesOfWave(host, wave), std::vector<signed char>(c.sizes[0], 0)) << label;
    }
}

TEST_F(Compile, missingSourceIsARequiredPart) {
    presetOutputs();
    // The source is checked before anything else runs, so /Z cannot hide its absence and the
    // outputs keep their old values.
    EXPECT_EQ(run("QuorCLCompile"), 1566);
    EXPECT_EQ(run("QuorCLCompile /Z"), 1566);
    expectOutputsUntouched();
    EXPECT_EQ(cltest::totalCalls(), 0u);
}

}  // namespace
