// QuorCLCompile with every OpenCL call of a compile failed in turn: the
// result, the printed line, V_Flag and S_BuildLog as its failure table has
// them, no binary wave after a failure, the program released, and the next
// compile for the same pair gives the same binary (or, on a driver whose
// builds differ in their bytes, a binary of the same kind).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FaultInjection.h"
#include "ReliabilityTest.h"

namespace reliability {
namespace {

const char kSource[] = "kernel void k(global int* a) { a[get_global_id(0)] *= 3; }\n";
const char kBuildLog[] = "note: one\r\nnote: two\n";
const char kBuildLogStored[] = "note: one\r\rnote: two\r";

// What one failed call must give.
enum class Outcome {
    openCLFailure,  // 10002, the line, V_Flag and the log collected so far
    noBinary,       // 1506, nothing printed, outputs untouched
    emptyLog,       // the query is not examined: success with an empty log
};

Outcome OutcomeOf(const std::string& function) {
    if (function == "clGetProgramBuildInfo") return Outcome::emptyLog;
    if (function == "clGetProgramInfo") return Outcome::noBinary;
    return Outcome::openCLFailure;
}

class CompileFaultSweep : public ReliabilityTest {
protected:
    void SetUp() override {
        ReliabilityTest::SetUp();
        if (HasFatalFailure()) return;
        host.setString("src", kSource);
    }

    void prepareLayer() {
        cltest::reset();
        cltest::overrideBuildLog(kBuildLog);
    }

    std::vector<signed char> binaryWave() const {
        Handle wave = host.wave("W_CompiledBinary");
        if (wave == nullptr) return {};
        EXPECT_EQ(host.waveInfo(wave).type, kInt8Type);
        const auto* data = static_cast<const signed char*>(host.waveData(wave));
        return std::vector<signed char>(data, data + host.waveInfo(wave).points);
    }

    // PoCL builds the same bytes from the same source every time. Intel's CPU
    // runtime does not: a build after the module was loaded again differs in
    // its bytes. There a compile is checked for giving a binary of the same
    // kind (the first 16 bytes: its ELF identification) instead.
    void expectSameBinary(const std::vector<signed char>& rebuilt,
                          const std::vector<signed char>& first) const {
        if (reproducible) {
            EXPECT_EQ(rebuilt, first);
            return;
        }
        ASSERT_GE(rebuilt.size(), 16u);
        EXPECT_TRUE(std::equal(first.begin(), first.begin() + 16, rebuilt.begin()));
    }

    bool reproducible = true;
};

TEST_F(CompileFaultSweep, everyCallFailedInTurn) {
    reloadModule();
    prepareLayer();
    enterFreshDataFolder();
    ASSERT_EQ(run("QuorCLCompile src"), 0) << printed();
    const std::vector<signed char> binary = binaryWave();
    ASSERT_GE(binary.size(), 16u);
    host.unload();
    reloadModule();
    prepareLayer();
    enterFreshDataFolder();
    ASSERT_EQ(run("QuorCLCompile src"), 0) << printed();
    reproducible = binaryWave() == binary;
    host.unload();
    reloadModule();
    prepareLayer();
    enterFreshDataFolder();
    ASSERT_EQ(run("QuorCLCompile src"), 0) << printed();
    EXPECT_EQ(buildLog(), kBuildLogStored);
    const RunCalls calls = InjectionPointsOf(cltest::callCounts());
    const cltest::ObjectCounts afterNormalRun = cltest::liveObjects();
    const cltest::ObjectCounts createdByOneRun = cltest::createdObjects();
    ASSERT_TRUE(calls.unknown.empty()) << "no failure status for " << calls.unknown.front();
    ASSERT_EQ(afterNormalRun.contexts, 1);
    ASSERT_EQ(afterNormalRun.queues, 0);

    for (const InjectionPoint& point : calls.points) {
        SCOPED_TRACE(::testing::Message() << point);
        host.unload();
        EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
        reloadModule();
        prepareLayer();
        cltest::failCall(point.function, point.nth, point.status);
        enterFreshDataFolder();
        presetOutputs();
        host.clearHistory();

        const int code = run("QuorCLCompile src");
        switch (OutcomeOf(point.function)) {
            case Outcome::openCLFailure:
                EXPECT_EQ(code, 10002);
                EXPECT_EQ(printed(), "\rOpenCL error code " + std::to_string(point.status) + "\r");
                EXPECT_EQ(vFlag(), point.status);
                EXPECT_EQ(buildLog(), point.function == "clBuildProgram" ? kBuildLogStored : "");
                EXPECT_EQ(host.wave("W_CompiledBinary"), nullptr);
                break;
            case Outcome::noBinary:
                EXPECT_EQ(code, 1506);
                EXPECT_EQ(printed(), "");
                EXPECT_EQ(vFlag(), kUntouchedFlag);
                EXPECT_EQ(buildLog(), kUntouchedLog);
                EXPECT_EQ(host.wave("W_CompiledBinary"), nullptr);
                break;
            case Outcome::emptyLog:
                EXPECT_EQ(code, 0);
                EXPECT_EQ(printed(), "");
                EXPECT_EQ(vFlag(), 0);
                EXPECT_EQ(buildLog(), "");
                expectSameBinary(binaryWave(), binary);
                break;
        }
        const bool contextMade =
            cltest::callCount("clCreateContext") > 0 && point.function != "clCreateContext";
        EXPECT_EQ(cltest::liveObjects(), CachedPart(afterNormalRun, contextMade, false))
            << "made: " << cltest::createdObjects();

        enterFreshDataFolder();
        host.clearHistory();
        EXPECT_EQ(run("QuorCLCompile src"), 0) << printed();
        EXPECT_EQ(vFlag(), 0);
        EXPECT_EQ(buildLog(), kBuildLogStored);
        expectSameBinary(binaryWave(), binary);
        EXPECT_EQ(cltest::liveObjects(), afterNormalRun);
    }
    host.unload();
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});

    PrintSweepFigures("QuorCLCompile", calls, createdByOneRun);
}

}  // namespace
}  // namespace reliability
