// Each operation with the host's memory manager refusing its n-th allocation,
// then its n-th resize, for n = 1, 2, ... until a call no longer reaches the
// refusal: every refused call returns one of the module's codes for it, no
// handle is left behind or disposed of twice, and the module stays usable.
#include <gtest/gtest.h>

#include <quorhost/HostServices.h>

#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "ReliabilityTest.h"
#include "support/CaseDevice.h"

namespace reliability {
namespace {

namespace memory = quorhost::memory;

enum class Refusal { allocation, resize };

// A refusal armed for the n-th request from now counts down with every
// request and fires at 0; so if it has not fired, at most n requests made
// here find it still armed. `probe` is a handle to resize.
bool StillArmed(Refusal kind, int n, Handle probe) {
    bool armed = false;
    for (int i = 0; i < n && !armed; ++i) {
        if (kind == Refusal::allocation) {
            Handle h = NewHandle(1);
            armed = h == nullptr;
            DisposeHandle(h);
        } else {
            SetHandleSize(probe, 2 + i);
            armed = MemError() != 0;
        }
    }
    return armed;
}

struct OperationCase {
    const char* name;
    const char* line;
    std::set<int> refusalCodes;  // what a refused allocation or resize may give
};
void PrintTo(const OperationCase& c, std::ostream* out) { *out << c.name; }

const char kKernel[] = "kernel void k(global int* a) { a[get_global_id(0)] += 7; }\n";
const std::vector<int> kStart = {1, 2, 3, 4};

const OperationCase kOperations[] = {
    // name, line, refusalCodes
    // Every cell goes through a temporary handle: the report fails whole.
    {"QuorCLInfo", "QuorCLInfo", {1506}},
    // <type>: the type of the device the cases run on ("CPU" on PoCL).
    {"QuorCLCompile", "QuorCLCompile /DTYP=\"<type>\" src", {1, 1506}},
    {"QuorCL", "QuorCL /DTYP=\"<type>\" /SRCT=src /KERN=\"k\" /GSZE={4,1,1} a", {1, 1506}},
};

// One operation run in a fresh data folder, with what a normal run gives.
class RefusalTest : public ReliabilityTest {
protected:
    void SetUp() override {
        ReliabilityTest::SetUp();
        if (HasFatalFailure()) return;
        host.setString("src", kKernel);
        // The whole report, for comparison; and a first call that makes the contexts.
        runOnce(false);
        platformCells = ReadTextCells(host, "M_OpenCLPlatforms");
        deviceCells = ReadTextCells(host, "M_OpenCLDevices0");
        runOnce(true);
    }

    virtual const OperationCase& operation() const = 0;

    std::string lineOnTheCaseDevice() const {
        std::string line = operation().line;
        const std::size_t type = line.find("<type>");
        if (type != std::string::npos) line.replace(type, 6, CaseDeviceTypeName());
        return line;
    }

    int runOnce(bool expectSuccess) {
        enterFreshDataFolder();
        makeInt32Wave("a", kStart);
        host.clearHistory();
        const int code = run(lineOnTheCaseDevice());
        if (expectSuccess) {
            EXPECT_EQ(code, 0) << printed();
            checkResults();
        }
        return code;
    }

    void checkResults() {
        const std::string op = operation().name;
        if (op == "QuorCLInfo") {
            EXPECT_EQ(ReadTextCells(host, "M_OpenCLPlatforms"), platformCells);
            EXPECT_EQ(ReadTextCells(host, "M_OpenCLDevices0"), deviceCells);
        } else if (op == "QuorCLCompile") {
            Handle wave = host.wave("W_CompiledBinary");
            ASSERT_NE(wave, nullptr);
            EXPECT_GT(host.waveInfo(wave).points, 0);
        } else {
            EXPECT_EQ(int32Values("a"), (std::vector<int>{8, 9, 10, 11}));
        }
    }

    TextCells platformCells, deviceCells;
};

struct SweepParam {
    OperationCase operation;
    Refusal kind;
};

class AllocationSweep : public RefusalTest, public ::testing::WithParamInterface<SweepParam> {
protected:
    const OperationCase& operation() const override { return GetParam().operation; }
};

TEST_P(AllocationSweep, everyRequestRefusedInTurn) {
    const OperationCase& op = GetParam().operation;
    const Refusal kind = GetParam().kind;
    const long handlesBefore = memory::liveHandles();
    const long badBefore = memory::badDisposals();

    constexpr int kLimit = 2000;
    int refused = 0;
    std::map<int, int> codes;
    for (int n = 1; n <= kLimit; ++n) {
        SCOPED_TRACE(::testing::Message()
                     << (kind == Refusal::allocation ? "allocation " : "resize ") << n);
        Handle probe = NewHandle(1);
        ASSERT_NE(probe, nullptr);
        if (kind == Refusal::allocation) memory::failNthAllocation(n);
        else memory::failNthResize(n);
        const int code = runOnce(false);
        const bool fired = !StillArmed(kind, n, probe);
        memory::clearFaults();
        DisposeHandle(probe);

        EXPECT_EQ(memory::liveHandles(), handlesBefore) << "a handle of the module is left";
        EXPECT_EQ(memory::badDisposals(), badBefore);
        EXPECT_TRUE(host.protocolFaults().empty()) << host.protocolFaults().front();
        if (!fired) {
            // The call made fewer than n requests: it ran as it always does.
            EXPECT_EQ(code, 0) << printed();
            checkResults();
            break;
        }
        ++refused;
        ++codes[code];
        EXPECT_EQ(op.refusalCodes.count(code), 1u) << "code " << code << "; printed: " << printed();
        EXPECT_EQ(cltest::liveObjects().programs, 0);
        EXPECT_EQ(cltest::liveObjects().memObjects, 0);
        runOnce(true);  // still usable
        ASSERT_LT(n, kLimit) << "the call never ran out of requests to refuse";
    }

    std::cout << "[ refusals ] " << op.name << ": "
              << (kind == Refusal::allocation ? "allocations" : "resizes") << " refused in turn: "
              << refused << " (results:";
    for (const auto& [code, count] : codes) std::cout << " " << code << " x" << count;
    std::cout << ")" << std::endl;
}

class EveryResizeRefused : public RefusalTest,
                          public ::testing::WithParamInterface<OperationCase> {
protected:
    const OperationCase& operation() const override { return GetParam(); }
};

TEST_P(EveryResizeRefused, givesARefusalCodeAndLeavesNoHandle) {
    const long handlesBefore = memory::liveHandles();
    memory::failEveryResize(true);
    const int code = runOnce(false);
    memory::clearFaults();
    EXPECT_TRUE(code == 0 || GetParam().refusalCodes.count(code) == 1) << code;
    EXPECT_EQ(memory::liveHandles(), handlesBefore);
    EXPECT_EQ(memory::badDisposals(), 0);
    runOnce(true);
}

INSTANTIATE_TEST_SUITE_P(, EveryResizeRefused, ::testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<SweepParam> AllSweeps() {
    std::vector<SweepParam> params;
    for (const OperationCase& op : kOperations)
        for (Refusal kind : {Refusal::allocation, Refusal::resize}) params.push_back({op, kind});
    return params;
}

INSTANTIATE_TEST_SUITE_P(, AllocationSweep, ::testing::ValuesIn(AllSweeps()), [](const auto& info) {
    return std::string(info.param.operation.name) +
           (info.param.kind == Refusal::allocation ? "_allocation" : "_resize");
});

}  // namespace
}  // namespace reliability
