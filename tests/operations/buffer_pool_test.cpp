// The device buffers kept between runs: which buffers a later run borrows
// instead of making, the bound on what is kept, the cleanup message, the
// device's answer the default bound comes from, the OpenCL calls of a run
// with the pool and without it, and the one thing a user sees: a write-only
// wave that the kernel writes in part gets back what the buffer held before.
// The program also runs with the pool off (".poolOff"), where the cases that
// need kept buffers are skipped and the others hold as they are.
#include "KernelTest.h"
#include "support/BufferPoolMode.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ops {
namespace {

const char kTwiceAndOne[] =
    "kernel void k(global int* a) { size_t i = get_global_id(0); a[i] = a[i] * 2 + 1; }\n";
const char kFromIndex[] =
    "kernel void k(global int* a) { size_t i = get_global_id(0); a[i] = (int)i * 3 + 7; }\n";
const char kReadOnly[] = "kernel void k(global const int* a) { }\n";

class BufferPool : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        if (HasFatalFailure()) return;
        devices = cltest::realDevices(cltest::realPlatforms().front());
    }

    // The default bound of every device (a quarter of its global memory)
    // made `bound` through the devices' answers.
    void boundEveryDevice(cl_ulong bound) {
        for (cl_device_id d : devices) cltest::overrideDeviceInfo(d, CL_DEVICE_GLOBAL_MEM_SIZE, bound * 4);
    }

    // Kernel k over the points of wave a, with its word.
    int runOverA(int points, int word) {
        makeWaveWith("flags", wt::kInt32, Values{static_cast<double>(word)});
        return quorCL("/KERN=\"k\" /SRCT=src /GSZE={" + std::to_string(points) +
                      ",1,1} /MFLG=flags a");
    }

    std::vector<cl_device_id> devices;
};

#define SKIP_WITHOUT_THE_POOL() \
    if (!PoolKeepsBuffers()) GTEST_SKIP() << "needs the buffer pool on"

// What a second run of the same shape makes, by word: nothing but a buffer
// over the wave's memory (0x08), which is never kept.
struct KeptRow {
    int word;
    int keptBuffers;  // the argument's buffer and its staging buffers
    const char* source;  // a kernel that uses the buffer as its word allows
    Values after;        // wave a after two runs
};
void PrintTo(const KeptRow& row, std::ostream* out) { *out << "word 0x" << std::hex << row.word; }

class BufferPoolKeeps : public BufferPool, public ::testing::WithParamInterface<KeptRow> {};

TEST_P(BufferPoolKeeps, secondRunBorrowsTheFirstRunsBuffers) {
    SKIP_WITHOUT_THE_POOL();
    const KeptRow& row = GetParam();
    host.setString("src", row.source);
    makeWaveWith("a", wt::kInt32, Values{1, 2, 3, 4});
    ASSERT_EQ(runOverA(4, row.word), 0) << printed();
    EXPECT_EQ(cltest::liveObjects().memObjects, row.keptBuffers);
    const std::uint64_t made = cltest::callCount("clCreateBuffer");

    ASSERT_EQ(runOverA(4, row.word), 0) << printed();
    const bool hostMemory = (row.word & 0x08) != 0;
    EXPECT_EQ(cltest::callCount("clCreateBuffer") - made, hostMemory ? 1u : 0u);
    EXPECT_EQ(cltest::liveObjects().memObjects, row.keptBuffers);
    EXPECT_EQ(values("a"), row.after);

    EXPECT_EQ(host.sendMessage(12), 0);
    EXPECT_EQ(cltest::liveObjects().memObjects, 0) << "the cleanup message leaves nothing kept";
}

INSTANTIATE_TEST_SUITE_P(, BufferPoolKeeps, ::testing::Values(
    // word, keptBuffers, source, after
    KeptRow{0x00, 1, kTwiceAndOne, {7, 11, 15, 19}}, KeptRow{0x01, 1, kTwiceAndOne, {7, 11, 15, 19}},
    KeptRow{0x02, 1, kFromIndex, {7, 10, 13, 16}}, KeptRow{0x04, 1, kReadOnly, {1, 2, 3, 4}},
    KeptRow{0x40, 3, kTwiceAndOne, {7, 11, 15, 19}}, KeptRow{0x42, 2, kFromIndex, {7, 10, 13, 16}},
    KeptRow{0x44, 2, kReadOnly, {1, 2, 3, 4}}, KeptRow{0x08, 0, kTwiceAndOne, {7, 11, 15, 19}},
    KeptRow{0x09, 0, kTwiceAndOne, {7, 11, 15, 19}}),
    [](const auto& info) {
        char name[16];
        std::snprintf(name, sizeof name, "word0x%02x", info.param.word);
        return std::string(name);
    });

// Runs that alternate between sizes, types of the same byte size and words
// meet buffers of every key kept from the others: each result is the one of
// a run that makes its buffers.
TEST_F(BufferPool, alternatingRunsGiveTheResultsOfNewBuffers) {
    host.setString("src",
                   "kernel void i(global int* a) { size_t n = get_global_id(0); a[n] = a[n] * 2 + 1; }\n"
                   "kernel void f(global float* a) { size_t n = get_global_id(0); a[n] = a[n] * 0.5f; }\n"
                   "kernel void w(global int* a) { size_t n = get_global_id(0); a[n] = (int)n * 3 + 7; }\n");
    struct Step {
        const char* kernel;
        int type;
        int points;
        int word;
    };
    const Step steps[] = {
        {"i", wt::kInt32, 8, 0x00},    {"f", wt::kFloat32, 8, 0x00}, {"i", wt::kInt32, 1000, 0x40},
        {"w", wt::kInt32, 8, 0x02},    {"i", wt::kInt32, 8, 0x01},   {"f", wt::kFloat32, 1000, 0x00},
        {"i", wt::kInt32, 8, 0x00},    {"w", wt::kInt32, 1000, 0x42}, {"f", wt::kFloat32, 8, 0x40},
        {"i", wt::kInt32, 1000, 0x00}, {"w", wt::kInt32, 8, 0x02},   {"i", wt::kInt32, 8, 0x40},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Step& s : steps) {
            SCOPED_TRACE(::testing::Message() << "round " << round << ", kernel " << s.kernel << ", "
                                              << s.points << " points, word 0x" << std::hex << s.word);
            Values start, expected;
            for (int n = 0; n < s.points; ++n) {
                start.push_back(n % 97 - 40 + round);
                const double v = start.back();
                expected.push_back(*s.kernel == 'i' ? v * 2 + 1 : *s.kernel == 'f' ? v * 0.5 : n * 3 + 7);
            }
            makeWaveWith("a", s.type, start);
            makeWaveWith("flags", wt::kInt32, Values{static_cast<double>(s.word)});
            ASSERT_EQ(quorCL(std::string("/KERN=\"") + s.kernel + "\" /SRCT=src /GSZE={" +
                             std::to_string(s.points) + ",1,1} /MFLG=flags a"),
                      0)
                << printed();
            EXPECT_EQ(values("a"), expected);
        }
    }
    EXPECT_EQ(printed(), "");
}

// The pool keeps at most its bound per device, the least recently used going
// first; a buffer larger than the bound is never kept.
TEST_F(BufferPool, keptBytesStayWithinTheBound) {
    SKIP_WITHOUT_THE_POOL();
    boundEveryDevice(4096);
    host.setString("src", "kernel void k(global int* a, global int* b) { a[get_global_id(0)] += 1; }\n"
                          "kernel void one(global int* a) { a[get_global_id(0)] += 1; }\n");
    makeWave("a", wt::kInt32, {512});  // 2048 bytes
    makeWave("b", wt::kInt32, {512});
    ASSERT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={512,1,1} a, b"), 0) << printed();
    EXPECT_EQ(cltest::liveObjects().memObjects, 2) << "2 x 2048 bytes fit";

    makeWave("c", wt::kInt32, {1024});  // 4096 bytes: both others go
    ASSERT_EQ(quorCL("/KERN=\"one\" /SRCT=src /GSZE={1024,1,1} c"), 0) << printed();
    EXPECT_EQ(cltest::liveObjects().memObjects, 1);

    makeWave("d", wt::kInt32, {1025});  // beyond the bound: never kept
    const std::uint64_t made = cltest::callCount("clCreateBuffer");
    ASSERT_EQ(quorCL("/KERN=\"one\" /SRCT=src /GSZE={1025,1,1} d"), 0) << printed();
    ASSERT_EQ(quorCL("/KERN=\"one\" /SRCT=src /GSZE={1025,1,1} d"), 0) << printed();
    EXPECT_EQ(cltest::callCount("clCreateBuffer") - made, 2u);
    EXPECT_EQ(cltest::liveObjects().memObjects, 1);
    EXPECT_EQ(values("d"), Values(1025, 2));

    // c's buffer was kept all along: c's next run borrows it.
    ASSERT_EQ(quorCL("/KERN=\"one\" /SRCT=src /GSZE={1024,1,1} c"), 0) << printed();
    EXPECT_EQ(cltest::callCount("clCreateBuffer") - made, 2u);
}

// The default bound is a quarter of the device's global memory (at most
// 1 GiB): a device that does not answer, or has under 4 bytes, keeps nothing
// and its runs are as without the pool.
TEST_F(BufferPool, deviceWithoutGlobalMemoryKeepsNothing) {
    SKIP_WITHOUT_THE_POOL();
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "the device has 3 bytes" : "the device does not answer");
        host.sendMessage(12);  // the bound is read again
        cltest::reset();
        for (cl_device_id d : devices) {
            if (answers)
                cltest::overrideDeviceInfo(d, CL_DEVICE_GLOBAL_MEM_SIZE, cl_ulong{3});
            else
                cltest::failDeviceInfo(d, CL_DEVICE_GLOBAL_MEM_SIZE, CL_INVALID_VALUE);
        }
        host.setString("src", kTwiceAndOne);
        makeWaveWith("a", wt::kInt32, Values{1, 2});
        ASSERT_EQ(runOverA(2, 0x40), 0) << printed();
        ASSERT_EQ(runOverA(2, 0x40), 0) << printed();
        EXPECT_EQ(values("a"), (Values{7, 11}));
        EXPECT_EQ(cltest::callCount("clCreateBuffer"), 6u);
        EXPECT_EQ(cltest::liveObjects().memObjects, 0);
        EXPECT_EQ(printed(), "");
    }
}

// The calls of a run, in order, as the log records them, without handles and
// addresses.
std::vector<std::string> CallsOfTheRun() {
    std::vector<std::string> calls;
    for (const cltest::CallRecord& c : cltest::callLog()) {
        std::string line = c.function;
        for (const char* field : {"flags", "size", "blocking", "map_flags", "param", "index"})
            if (c.fields.count(field) != 0) line += " " + std::string(field) + "=" + std::to_string(c.fields.at(field));
        if (c.fields.count("host_ptr") != 0) line += c.fields.at("host_ptr") ? " host_ptr" : "";
        calls.push_back(line);
    }
    return calls;
}

// A run with a copied wave (a), a staged one (b) and one over its own memory
// (c). A first run over longer waves makes the pooled queue and, with the
// pool on, asks the device for its global memory. Then with the pool off
// every run makes the calls of the first; with it on, a later run makes the
// same calls less the buffers it borrows: all but the one over c.
TEST_F(BufferPool, callsOfARunWithThePoolAndWithout) {
    host.setString("src",
                   "kernel void k(global int* a, global int* b, global int* c) {\n"
                   "  size_t i = get_global_id(0); a[i] += 1; b[i] += 2; c[i] += 3; }\n");
    ASSERT_EQ(run("QuorCLCompile /DEST=bin src"), 0) << printed();
    makeWaveWith("flags", wt::kInt32, Values{0, 0x40, 0x08});
    const std::string global = "clGetDeviceInfo size=8 param=" + std::to_string(CL_DEVICE_GLOBAL_MEM_SIZE);
    for (const char* w : {"a", "b", "c"}) makeWave(w, wt::kInt32, {8});
    cltest::reset();
    ASSERT_EQ(quorCL("/KERN=\"k\" /SRCB=bin /GSZE={8,1,1} /MFLG=flags a, b, c"), 0) << printed();
    const std::vector<std::string> first = CallsOfTheRun();
    EXPECT_EQ(std::count(first.begin(), first.end(), global), PoolKeepsBuffers() ? 1 : 0);

    for (const char* w : {"a", "b", "c"}) makeWaveWith(w, wt::kInt32, Values{1, 2, 3, 4});
    const std::string line = "/KERN=\"k\" /SRCB=bin /GSZE={4,1,1} /MFLG=flags a, b, c";
    std::vector<std::vector<std::string>> runs;
    for (int r = 0; r < 3; ++r) {
        cltest::reset();
        ASSERT_EQ(quorCL(line), 0) << printed();
        runs.push_back(CallsOfTheRun());
    }
    EXPECT_EQ(values("b"), (Values{7, 8, 9, 10}));

    const std::string buffer = "clCreateBuffer flags=0 size=16";
    const std::string staging = "clCreateBuffer flags=" + std::to_string(CL_MEM_ALLOC_HOST_PTR) + " size=16";
    const std::string overC = "clCreateBuffer flags=" + std::to_string(CL_MEM_USE_HOST_PTR) + " size=16 host_ptr";
    const auto count = [](const std::vector<std::string>& calls, const std::string& call) {
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& c) { return c.rfind(call, 0) == 0; });
    };
    // The first run makes a's and b's buffers, c's, and b's two staging buffers.
    EXPECT_EQ(count(runs[0], buffer), 2);
    EXPECT_EQ(count(runs[0], staging), 2);
    EXPECT_EQ(count(runs[0], overC), 1);
    EXPECT_EQ(count(runs[0], global), 0);
    if (!PoolKeepsBuffers()) {
        EXPECT_EQ(runs[1], runs[0]);
        EXPECT_EQ(runs[2], runs[0]);
        return;
    }
    std::vector<std::string> withoutKept;
    for (const std::string& c : runs[0])
        if (c.rfind(buffer, 0) != 0 && c.rfind(staging, 0) != 0)
            withoutKept.push_back(c);
    EXPECT_EQ(runs[1], withoutKept);
    EXPECT_EQ(runs[2], withoutKept);
}

// Making or filling a buffer that fails for want of memory: the pool
// releases what it keeps for the device and the call is made once more, so
// that a failure once gives the right result, and a failure again today's
// answer, with the kept buffers released and nothing else left. Any other
// status, any other call, or a pool that keeps nothing (emptied by the
// cleanup message, or off) gets no second try.
struct OutOfMemoryRow {
    const char* function;
    cl_int status;
    bool retried;
};
void PrintTo(const OutOfMemoryRow& row, std::ostream* out) { *out << row.function << " " << row.status; }

class BufferPoolOutOfMemory : public BufferPool, public ::testing::WithParamInterface<OutOfMemoryRow> {};

TEST_P(BufferPoolOutOfMemory, keptBuffersGoBeforeOneMoreTry) {
    const OutOfMemoryRow& row = GetParam();
    host.setString("src", kTwiceAndOne);
    for (const bool keptBefore : {true, false}) {
        for (const bool failsAgain : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (keptBefore ? "a buffer kept" : "the pool emptied")
                                              << (failsAgain ? ", failing again" : ", failing once"));
            // A buffer of another size kept before the run, which finds no
            // kept buffer of its own and makes one.
            makeWaveWith("other", wt::kInt32, Values(64, 1));
            ASSERT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={64,1,1} other"), 0) << printed();
            if (!keptBefore) host.sendMessage(12);
            const long long kept = keptBefore && PoolKeepsBuffers() ? 1 : 0;
            ASSERT_EQ(cltest::liveObjects().memObjects, kept);

            const bool retried = row.retried && kept != 0;
            const cltest::ObjectCounts before = cltest::liveObjects();
            const std::uint64_t callsBefore = cltest::callCount(row.function);
            if (failsAgain)
                cltest::failCallsFrom(row.function, 1, row.status);
            else
                cltest::failCall(row.function, 1, row.status);
            makeWaveWith("a", wt::kInt32, Values{1, 2, 3, 4});
            host.clearHistory();
            const int result = quorCL("/KERN=\"k\" /SRCT=src /GSZE={4,1,1} a");
            EXPECT_EQ(cltest::callCount(row.function) - callsBefore, retried ? 2u : 1u);

            cltest::ObjectCounts after = before;
            if (!keptBefore) {  // made again after the cleanup message, and kept
                after.queues += 1;
                after.programs += 1;
                after.kernels += 1;  // a buffer's failure leaves the kernel sound
            }
            if (retried && !failsAgain) {
                EXPECT_EQ(result, 0) << printed();
                EXPECT_EQ(printed(), "");
                EXPECT_EQ(values("a"), (Values{3, 5, 7, 9}));
                after.memObjects = PoolKeepsBuffers() ? 1 : 0;  // a's buffer, other's released
            } else {
                EXPECT_EQ(result, 10002);
                // The code, then the line that names the wave whose buffer failed.
                const std::string largest = std::to_string(
                    cltest::realDeviceInfo<cl_ulong>(CaseDevice(), CL_DEVICE_MAX_MEM_ALLOC_SIZE));
                // A buffer that could not be made names its wave whatever the
                // code; a copy in or back does for want of memory (every code
                // of the table but CL_INVALID_VALUE).
                const std::string function = row.function;
                const char* failed =
                    function == "clCreateBuffer"         ? "its buffer of 16 bytes could not be made"
                    : function == "clEnqueueWriteBuffer" ? "its 16 bytes could not be copied in for want of memory"
                                                         : "its 16 bytes could not be copied back for want of memory";
                const bool explained = function == "clCreateBuffer" || row.status != CL_INVALID_VALUE;
                EXPECT_EQ(printed(),
                          "OpenCL error code " + std::to_string(row.status) + "\r" +
                              (explained ? "Argument 0, wave \"a\" (signed 32-bit, 4 points, word 0): " +
                                               std::string(failed) + " (the device's largest buffer: " + largest +
                                               " bytes)\r"
                                         : ""));
                EXPECT_EQ(vFlag(), row.status);
                EXPECT_EQ(values("a"), (Values{1, 2, 3, 4}));
                if (retried) after.memObjects = 0;  // other's released, a's failed
            }
            EXPECT_EQ(cltest::liveObjects(), after);
            EXPECT_EQ(host.sendMessage(12), 0);
            EXPECT_EQ(cltest::liveObjects().memObjects, 0);
            cltest::reset();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, BufferPoolOutOfMemory, ::testing::Values(
    // function, status, retried
    OutOfMemoryRow{"clCreateBuffer", CL_MEM_OBJECT_ALLOCATION_FAILURE, true},
    OutOfMemoryRow{"clCreateBuffer", CL_OUT_OF_RESOURCES, true},
    OutOfMemoryRow{"clCreateBuffer", CL_OUT_OF_HOST_MEMORY, true},
    OutOfMemoryRow{"clCreateBuffer", CL_INVALID_BUFFER_SIZE, true},
    OutOfMemoryRow{"clEnqueueWriteBuffer", CL_MEM_OBJECT_ALLOCATION_FAILURE, true},
    OutOfMemoryRow{"clEnqueueWriteBuffer", CL_OUT_OF_RESOURCES, true},
    OutOfMemoryRow{"clEnqueueWriteBuffer", CL_OUT_OF_HOST_MEMORY, true},
    OutOfMemoryRow{"clCreateBuffer", CL_INVALID_VALUE, false},
    OutOfMemoryRow{"clEnqueueWriteBuffer", CL_INVALID_VALUE, false},
    OutOfMemoryRow{"clEnqueueReadBuffer", CL_OUT_OF_RESOURCES, false}),
    [](const auto& info) {
        return std::string(info.param.function + 2) + "_" + std::to_string(-info.param.status);
    });

// Only the run's own device gives back what it keeps: a second pair over the
// same device (the layer lists it twice) keeps its buffer.
TEST_F(BufferPool, outOfMemoryReleasesOnlyTheRunsDevice) {
    SKIP_WITHOUT_THE_POOL();
    cltest::repeatDeviceList(2);
    host.setString("src", kTwiceAndOne);
    makeWaveWith("other", wt::kInt32, Values(64, 1));
    for (const char* device : {"/DEV=1", "/DEV=0"})
        ASSERT_EQ(quorCL(std::string(device) + " /KERN=\"k\" /SRCT=src /GSZE={64,1,1} other"), 0)
            << printed();
    ASSERT_EQ(cltest::liveObjects().memObjects, 2);

    const std::uint64_t made = cltest::callCount("clCreateBuffer");
    cltest::failCallsFrom("clCreateBuffer", 1, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    makeWaveWith("a", wt::kInt32, Values{1, 2, 3, 4});
    EXPECT_EQ(quorCL("/DEV=0 /KERN=\"k\" /SRCT=src /GSZE={4,1,1} a"), 10002);
    EXPECT_EQ(cltest::callCount("clCreateBuffer") - made, 2u);
    EXPECT_EQ(cltest::liveObjects().memObjects, 1) << "device 1's buffer stays";
    EXPECT_EQ(host.sendMessage(12), 0);
    EXPECT_EQ(cltest::liveObjects().memObjects, 0);
}

// A job that fills most of a 32-bit process's address space: two float
// waves of 700 MB, run at N, N+1 and N+2 points, so that no buffer kept from
// one run fits the next. There the pool keeps at most 256 MiB, so that the
// 700 MB buffers are never kept and every run has room for its own, as with
// the pool off. About the 4 GiB of a 32-bit process, it runs in that build.
TEST_F(BufferPool, jobOfTwo700MBWavesFitsTheAddressSpace) {
    SKIP_WITHOUT_THE_POOL();
    if (sizeof(void*) != 4) GTEST_SKIP() << "a job for the address space of a 32-bit process";
    host.setString("src", "kernel void add(global float* a, global const float* b) {\n"
                          "  size_t i = get_global_id(0); a[i] += b[i]; }\n");
    constexpr QIndex kPoints = 175000000;
    for (QIndex n = kPoints; n < kPoints + 3; ++n) {
        SCOPED_TRACE(::testing::Message() << n << " points");
        // The last run's waves go first, so that no more than two are alive.
        makeWave("a", wt::kFloat32, {1});
        makeWave("b", wt::kFloat32, {1});
        auto* a = static_cast<float*>(host.waveData(makeWave("a", wt::kFloat32, {n})));
        auto* b = static_cast<float*>(host.waveData(makeWave("b", wt::kFloat32, {n})));
        for (QIndex i = 0; i < n; ++i) {
            a[i] = static_cast<float>(i % 4096);
            b[i] = 0.5f;
        }
        ASSERT_EQ(quorCL("/KERN=\"add\" /SRCT=src /GSZE={" + std::to_string(n) + ",1,1} a, b"), 0)
            << printed();
        QIndex wrong = 0;
        for (QIndex i = 0; i < n; ++i) wrong += a[i] != static_cast<float>(i % 4096) + 0.5f;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(cltest::liveObjects().memObjects, 0) << "a 700 MB buffer is beyond the bound";
    }
}

// What changes for a user: a write-only wave (0x02, 0x42) whose kernel writes
// only some elements gets back the others as the buffer held them, which may
// be an earlier run's results. Every other word copies the whole wave in.
TEST_F(BufferPool, writeOnlyWaveGetsWhatTheKeptBufferHeld) {
    SKIP_WITHOUT_THE_POOL();
    host.setString("src",
                   "kernel void every(global int* a) { size_t i = get_global_id(0); a[i] = (int)i * 3 + 7; }\n"
                   "kernel void first(global int* a) { a[0] = -1; }\n");
    for (const int word : {0x02, 0x42}) {
        SCOPED_TRACE(word);
        makeWaveWith("flags", wt::kInt32, Values{static_cast<double>(word)});
        makeWave("a", wt::kInt32, {4});
        ASSERT_EQ(quorCL("/KERN=\"every\" /SRCT=src /GSZE={4,1,1} /MFLG=flags a"), 0) << printed();
        makeWaveWith("a", wt::kInt32, Values{100, 100, 100, 100});
        ASSERT_EQ(quorCL("/KERN=\"first\" /SRCT=src /GSZE={1,1,1} /MFLG=flags a"), 0) << printed();
        EXPECT_EQ(values("a"), (Values{-1, 10, 13, 16}));
    }
}

}  // namespace
}  // namespace ops
