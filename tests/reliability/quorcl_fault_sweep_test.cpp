// QuorCL with every OpenCL call of a run failed in turn, from source and from
// a binary, for each kind of memory-flag word: the result, the printed line
// and V_Flag; every object of the run released but the program the run built
// and its kernel, unless the failure spoilt it (kept for the next run), and
// the queue back in the pool, every enqueued
// transfer waited for before the return; and the next run for the same pair
// gives the right numbers, from the kept program or from a build of its own
// where the failed run kept none. The buffer pool keeps the run's buffers but
// those the failed call acted on; with the pool off (the program's ".poolOff"
// run) it keeps none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FaultInjection.h"
#include "ReliabilityTest.h"
#include "support/BufferPoolMode.h"
#include "support/KeptKernel.h"

namespace reliability {
namespace {

using Ints = std::vector<int>;

constexpr int kPoints = 8;
const Ints kStartA = {3, -1, 4, 1, -5, 9, 2, -6};
const Ints kStartR = {10, 20, 30, 40, 50, 60, 70, 80};

// What a failed build shows of the log: line feeds as carriage returns.
const char kBuildLog[] = "note: first line\nnote: second line\n";
const char kBuildLogPrinted[] = "note: first line\rnote: second line\r";

// One kind of memory-flag word on wave "a" (or on the scalar wave "s"), with
// the kernel that shows it worked and the waves it must leave.
struct FlagCase {
    const char* name;
    const char* source;
    std::vector<std::string> waves;  // data waves in argument order
    Ints words;                      // the /MFLG wave
    int scalar;                      // value of the one-point wave "s", where used
    bool workGroup;                  // /WGRP={8,1,1}
    std::function<void(Ints& a, Ints& r)> effect;  // of one run, on the waves' values
};

const char kTwiceAndOne[] =
    "kernel void k(global int* a) { size_t i = get_global_id(0); a[i] = a[i] * 2 + 1; }\n";
const char kFromIndex[] =
    "kernel void k(global int* a) { size_t i = get_global_id(0); a[i] = (int)i * 3 + 7; }\n";
const char kReadInto[] =
    "kernel void k(global const int* a, global int* r) {\n"
    "  size_t i = get_global_id(0); r[i] = a[i] + 100; }\n";
const char kAddFive[] =
    "kernel void k(global int* a) { a[get_global_id(0)] += 5; }\n";
const char kRotateThroughLocal[] =
    "kernel void k(global int* r, local int* t) {\n"
    "  size_t i = get_global_id(0), l = get_local_id(0);\n"
    "  t[l] = r[i] * 4;\n"
    "  barrier(CLK_LOCAL_MEM_FENCE);\n"
    "  r[i] = t[(l + 1) % get_local_size(0)] - 1; }\n";
const char kAddValue[] =
    "kernel void k(global int* r, int v) { r[get_global_id(0)] += v; }\n";

void TwiceAndOne(Ints& a, Ints&) {
    for (int& v : a) v = v * 2 + 1;
}
void FromIndex(Ints& a, Ints&) {
    for (int i = 0; i < kPoints; ++i) a[i] = i * 3 + 7;
}
void ReadInto(Ints& a, Ints& r) {
    for (int i = 0; i < kPoints; ++i) r[i] = a[i] + 100;
}
void AddFive(Ints& a, Ints&) {
    for (int& v : a) v += 5;
}
void RotateThroughLocal(Ints&, Ints& r) {
    const Ints before = r;
    for (int i = 0; i < kPoints; ++i) r[i] = before[(i + 1) % kPoints] * 4 - 1;
}
void AddSeventeen(Ints&, Ints& r) {
    for (int& v : r) v += 17;
}

const FlagCase kFlagCases[] = {
    // name, source, waves, words, scalar, workGroup, effect
    {"word0x00", kTwiceAndOne, {"a"}, {0x00}, 0, false, TwiceAndOne},
    {"word0x02", kFromIndex, {"a"}, {0x02}, 0, false, FromIndex},
    {"word0x04", kReadInto, {"a", "r"}, {0x04, 0}, 0, false, ReadInto},
    {"word0x08", kAddFive, {"a"}, {0x08}, 0, false, AddFive},
    {"word0x10", kRotateThroughLocal, {"r", "s"}, {0, 0x10}, kPoints * 4, true, RotateThroughLocal},
    {"word0x20", kAddValue, {"r", "s"}, {0, 0x20}, 17, false, AddSeventeen},
    {"word0x42", kFromIndex, {"a"}, {0x42}, 0, false, FromIndex},
    {"word0x44", kReadInto, {"a", "r"}, {0x44, 0}, 0, false, ReadInto},
};

struct SweepCase {
    bool fromBinary;
    FlagCase flags;
    int device;  // 0: PoCL's "basic" device, 1: its "pthread" device
};
std::string NameOf(const SweepCase& c) {
    return std::string(c.fromBinary ? "binary_" : "source_") + c.flags.name + "_device" +
           std::to_string(c.device);
}
void PrintTo(const SweepCase& c, std::ostream* out) { *out << NameOf(c); }

class QuorCLFaultSweep : public ReliabilityTest, public ::testing::WithParamInterface<SweepCase> {
protected:
    void SetUp() override {
        ReliabilityTest::SetUp();
        if (HasFatalFailure()) return;
        const FlagCase& f = GetParam().flags;
        host.setString("src", f.source);
        makeInt32Wave("flags", f.words);
        std::string waves;
        for (const std::string& w : f.waves) waves += (waves.empty() ? "" : ", ") + w;
        const std::string device = "/DEV=" + std::to_string(GetParam().device);
        line = "QuorCL " + device + " /KERN=\"k\" " +
               (GetParam().fromBinary ? "/SRCB=bin" : "/SRCT=src") + " /GSZE={8,1,1}" +
               (f.workGroup ? " /WGRP={8,1,1}" : "") + " /MFLG=flags " + waves;
        if (GetParam().fromBinary)
            ASSERT_EQ(run("QuorCLCompile " + device + " /DEST=bin src"), 0) << printed();
    }

    void startWaves() {
        makeInt32Wave("a", kStartA);
        makeInt32Wave("r", kStartR);
        makeInt32Wave("s", {GetParam().flags.scalar});
    }

    // A normal run from fresh waves, checked against the kernel's effect.
    void runNormallyAndCheck() {
        startWaves();
        host.clearHistory();
        ASSERT_EQ(run(line), 0) << printed();
        EXPECT_EQ(vFlag(), 0);
        Ints a = kStartA, r = kStartR;
        GetParam().flags.effect(a, r);
        EXPECT_EQ(int32Values("a"), a);
        EXPECT_EQ(int32Values("r"), r);
        EXPECT_EQ(printed(), "");
    }

    void prepareLayer() {
        cltest::reset();
        cltest::overrideBuildLog(kBuildLog);
    }

    // Waits here for whatever the run left on its queue, now idle in the
    // pool: the waves must not change, everything having been waited for
    // before the run returned.
    void expectNothingPendingOnTheQueue(const std::vector<cltest::CallRecord>& log) {
        cl_command_queue queue = nullptr;
        for (const cltest::CallRecord& call : log)
            if (call.fields.count("queue") != 0)
                queue = reinterpret_cast<cl_command_queue>(
                    static_cast<std::uintptr_t>(call.fields.at("queue")));
        if (queue == nullptr) return;  // nothing was enqueued
        const Ints a = int32Values("a"), r = int32Values("r");
        EXPECT_EQ(clFinish(queue), CL_SUCCESS);
        EXPECT_EQ(int32Values("a"), a) << "a transfer reached wave a after the run returned";
        EXPECT_EQ(int32Values("r"), r) << "a transfer reached wave r after the run returned";
    }

    std::string line;
};

TEST_P(QuorCLFaultSweep, everyCallFailedInTurn) {
    // A run from nothing: the calls to fail, and what a normal run leaves
    // (the cached context with its device, the pooled queue, the kept
    // program and its kernel).
    reloadModule();
    prepareLayer();
    runNormallyAndCheck();
    if (HasFatalFailure()) return;
    const RunCalls calls = InjectionPointsOf(cltest::callCounts());
    const cltest::ObjectCounts afterNormalRun = cltest::liveObjects();
    const cltest::ObjectCounts createdByOneRun = cltest::createdObjects();
    ASSERT_TRUE(calls.unknown.empty()) << "no failure status for " << calls.unknown.front();
    EXPECT_EQ(UnfinishedEnqueues(cltest::callLog()), "");
    ASSERT_EQ(afterNormalRun.queues, 1);
    ASSERT_EQ(afterNormalRun.contexts, 1);
    ASSERT_EQ(afterNormalRun.programs, 1);
    ASSERT_EQ(afterNormalRun.kernels, 1);

    for (const InjectionPoint& point : calls.points) {
        SCOPED_TRACE(::testing::Message() << point);
        host.unload();
        EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{})
            << "everything made since the last reset is released at unload";
        reloadModule();
        prepareLayer();
        cltest::failCall(point.function, point.nth, point.status);
        startWaves();
        presetOutputs();
        host.clearHistory();

        EXPECT_EQ(run(line), 10002);
        const std::string errorLine = "OpenCL error code " + std::to_string(point.status) + "\r";
        const bool buildFailed = point.function == "clBuildProgram";
        // The run's own lines as they are, and at most one line after them
        // that explains the failure.
        const std::string own = buildFailed ? kBuildLogPrinted + errorLine : errorLine;
        const std::string text = printed();
        EXPECT_EQ(text.substr(0, own.size()), own);
        const std::string explanation = text.size() > own.size() ? text.substr(own.size()) : "";
        EXPECT_TRUE(explanation.empty() ||
                    (explanation.back() == '\r' &&
                     std::count(explanation.begin(), explanation.end(), '\r') == 1))
            << explanation;
        EXPECT_EQ(vFlag(), point.status);

        // The run stops at the failure; only clean-up follows: the build log,
        // unmapping what is mapped, the final wait, and the queries of the
        // facts that the explanation quotes.
        const std::vector<cltest::CallRecord> log = cltest::callLog();
        const std::vector<std::string> cleanUp = {"clGetProgramBuildInfo",
                                                  "clEnqueueUnmapMemObject", "clFinish"};
        std::vector<std::string> afterTheFailure = cleanUp;
        for (const char* query : {"clGetDeviceInfo", "clGetProgramInfo", "clGetKernelInfo",
                                  "clGetKernelArgInfo", "clGetKernelWorkGroupInfo"})
            afterTheFailure.push_back(query);
        if (std::find(cleanUp.begin(), cleanUp.end(), point.function) == cleanUp.end())
            EXPECT_EQ(cltest::callCount(point.function), point.nth);
        const long failedAt = IndexOfCall(log, point.function, point.nth);
        if (failedAt >= 0)
            EXPECT_EQ(CallsAfter(log, failedAt, afterTheFailure), std::vector<std::string>{});
        EXPECT_EQ(UnfinishedEnqueues(log), "");
        EXPECT_EQ(UnmappedBuffers(log, point), 0)
            << "a buffer released while mapped is never freed";

        const bool contextMade =
            cltest::callCount("clCreateContext") > 0 && point.function != "clCreateContext";
        const bool queueMade = cltest::callCount("clCreateCommandQueue") > 0 &&
                               point.function != "clCreateCommandQueue";
        // A program is kept once its build succeeded, whatever failed later;
        // a failed build keeps nothing.
        const bool programKept =
            cltest::callCount("clBuildProgram") > 0 && point.function != "clBuildProgram";
        // Its kernel is kept once made, unless a call on it failed.
        const bool kernelKept = programKept && cltest::callCount("clCreateKernel") > 0 &&
                                FailureKeepsTheKernel(point.function);
        cltest::ObjectCounts left =
            CachedPart(afterNormalRun, contextMade, queueMade, programKept, kernelKept);
        left.memObjects = PoolKeepsBuffers() ? KeptBuffers(log, point) : 0;
        EXPECT_EQ(cltest::liveObjects(), left) << "made: " << cltest::createdObjects();
        if (queueMade) expectNothingPendingOnTheQueue(log);

        // The queue of the failed run is lent to the next one, and so are its
        // kept program and kernel.
        const std::uint64_t queuesBefore = cltest::callCount("clCreateCommandQueue");
        const std::uint64_t buildsBefore = cltest::callCount("clBuildProgram");
        const std::uint64_t kernelsBefore = cltest::callCount("clCreateKernel");
        runNormallyAndCheck();
        EXPECT_EQ(cltest::callCount("clCreateCommandQueue") - queuesBefore, queueMade ? 0u : 1u);
        EXPECT_EQ(cltest::callCount("clBuildProgram") - buildsBefore, programKept ? 0u : 1u);
        EXPECT_EQ(cltest::callCount("clCreateKernel") - kernelsBefore, kernelKept ? 0u : 1u);
        EXPECT_EQ(cltest::liveObjects(), afterNormalRun);

        EXPECT_EQ(host.sendMessage(12), 0);
        EXPECT_EQ(cltest::liveObjects(), CachedPart(afterNormalRun, true, false));
        if (HasFatalFailure()) return;
    }
    // A query for the remarks that fails leaves the run as it was, and
    // remarks on nothing; where it was the kernel's parameter count
    // (clGetKernelInfo), which lending a kept kernel needs, the kernel
    // served its run alone and is not kept.
    for (const InjectionPoint& point : calls.remarkQueries) {
        SCOPED_TRACE(::testing::Message() << point);
        host.unload();
        reloadModule();
        prepareLayer();
        cltest::failCall(point.function, point.nth, point.status);
        runNormallyAndCheck();
        cltest::ObjectCounts left = afterNormalRun;
        if (point.function == "clGetKernelInfo") left.kernels = 0;
        EXPECT_EQ(cltest::liveObjects(), left);
        if (HasFatalFailure()) return;
    }
    host.unload();
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});

    const std::string what = std::string("QuorCL from ") +
                             (GetParam().fromBinary ? "a binary" : "source") + ", memory flags " +
                             GetParam().flags.name + ", device " +
                             std::to_string(GetParam().device);
    PrintSweepFigures(what, calls, createdByOneRun);
}

std::vector<SweepCase> AllSweeps() {
    std::vector<SweepCase> cases;
    for (int device : {0, 1})
        for (bool fromBinary : {false, true})
            for (const FlagCase& f : kFlagCases) cases.push_back({fromBinary, f, device});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, QuorCLFaultSweep, ::testing::ValuesIn(AllSweeps()),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
}  // namespace reliability
