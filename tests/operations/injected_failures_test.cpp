// OpenCL calls made to fail in the middle of a run: the failure is reported,
// transfers already enqueued are finished before QuorCL returns, every object
// of the run is released or kept by the buffer pool, and the next run works.
#include "KernelTest.h"
#include "support/BufferPoolMode.h"
#include "support/KeptKernel.h"

#include <set>

namespace ops {
namespace {

// a: plain buffer; b: staged transfers; c: over the wave's own memory.
const char kThreeWays[] =
    "kernel void k(global int* a, global int* b, global int* c) {\n"
    "  size_t i = get_global_id(0);\n"
    "  a[i] += 1; b[i] += 2; c[i] += 3;\n"
    "}\n";

struct InjectedFailure {
    const char* function;
    std::uint64_t nth;
    cl_int status;
    bool transfersPending;  // non-blocking transfers were enqueued before the failure
    // What the failed run still brought into each wave (0 or 1 kernel's worth).
    int aCopiedBack, bCopiedBack, cWritten;
    // The buffers the pool keeps after the failed run: all it borrowed but
    // those the failed call acted on.
    int kept;
    // The line after the code, where the module explains the failure
    // ({largest}: the device's largest buffer in bytes).
    std::string explained = "";
};

// The line after the code where the failure was wave b's buffer, or the
// copy of wave b, for want of memory.
std::string WaveBFailed(const char* what) {
    return std::string("Argument 1, wave \"b\" (signed 32-bit, 4 points, word 0x40): ") + what +
           " (the device's largest buffer: {largest} bytes)";
}

void PrintTo(const InjectedFailure& f, std::ostream* out) { *out << f.function << " #" << f.nth; }

// The kernel's three waves, one copied, one staged and one over its own memory.
class ThreeWaysTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        host.setString("src", kThreeWays);
        makeWaveWith("a", wt::kInt32, Values{10, 20, 30, 40});
        makeWaveWith("b", wt::kInt32, Values{100, 200, 300, 400});
        makeWaveWith("c", wt::kInt32, Values{1000, 2000, 3000, 4000});
        makeWaveWith("flags", wt::kInt32, Values{0, 0x40, 0x08});
    }
};

class InjectedFailures : public ThreeWaysTest, public ::testing::WithParamInterface<InjectedFailure> {
protected:
    int runKernel() { return quorCL("/KERN=\"k\" /SRCT=src /GSZE={4,1,1} /MFLG=flags a, b, c"); }
};

// The buffers named by the calls of `function`, leaving out the one made to fail.
std::multiset<long long> BuffersOfCallsThatWorked(const InjectedFailure& f, const std::string& function,
                                                  const std::string& field) {
    std::multiset<long long> buffers;
    const auto calls = cltest::callLog(function);
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (!(function == f.function && i + 1 == f.nth)) buffers.insert(calls[i].fields.at(field));
    return buffers;
}

Values Plus(const Values& start, double step, int runs) {
    Values out;
    for (double v : start) out.push_back(v + step * runs);
    return out;
}

TEST_P(InjectedFailures, queueIsFinishedAndNothingLeaks) {
    const InjectedFailure& f = GetParam();
    // The first run makes the cached context and the pooled queue. The
    // cleanup message then empties the pools and the program cache, so that
    // the failed run makes its kernel and every buffer in the order below;
    // its queue, made again, goes back to the queue pool, the program it
    // built is kept, and so is its kernel unless the failure spoilt it.
    ASSERT_EQ(runKernel(), 0) << printed();
    host.sendMessage(12);
    cltest::reset();
    cltest::ObjectCounts left;
    left.queues = 1;
    left.programs = 1;
    left.kernels = FailureKeepsTheKernel(f.function) ? 1 : 0;
    left.memObjects = PoolKeepsBuffers() ? f.kept : 0;
    host.clearHistory();

    cltest::failCall(f.function, f.nth, f.status);
    EXPECT_EQ(runKernel(), 10002);
    std::string explained = f.explained;
    if (const std::size_t at = explained.find("{largest}"); at != std::string::npos)
        explained.replace(at, 9, std::to_string(cltest::realDeviceInfo<cl_ulong>(
                                     CaseDevice(), CL_DEVICE_MAX_MEM_ALLOC_SIZE)));
    EXPECT_EQ(printed(), "OpenCL error code " + std::to_string(f.status) + "\r" +
                             (explained.empty() ? "" : explained + "\r"));
    EXPECT_EQ(vFlag(), f.status);
    // Nothing of that kind is called after the failure (later arguments are
    // not bound), except the one more try of a failed unmap or final wait,
    // whose reads may still be pending.
    const bool retried = std::string(f.function) == "clEnqueueUnmapMemObject" ||
                         std::string(f.function) == "clFinish";
    EXPECT_EQ(cltest::callCount(f.function), f.nth + (retried ? 1 : 0));

    const auto log = cltest::callLog();
    if (f.transfersPending) {
        // Every failure is followed by a wait (a failed final wait by the
        // second try counted above).
        ASSERT_GE(cltest::callCount("clFinish"), 1u);
        if (std::string(f.function) != "clFinish")
            EXPECT_GT(lastCallIndex(log, "clFinish"), lastCallIndex(log, f.function));
    } else {
        EXPECT_EQ(cltest::callCount("clFinish"), 0u);
    }
    EXPECT_EQ(cltest::liveObjects(), left) << "made: " << cltest::createdObjects();
    // A buffer released while still mapped is never freed: every map that
    // worked is undone by an unmap that worked.
    EXPECT_EQ(BuffersOfCallsThatWorked(f, "clEnqueueMapBuffer", "buffer"),
              BuffersOfCallsThatWorked(f, "clEnqueueUnmapMemObject", "memobj"));

    // The next run starts clean and gives the right numbers.
    host.clearHistory();
    ASSERT_EQ(runKernel(), 0) << printed();
    EXPECT_EQ(vFlag(), 0);
    EXPECT_EQ(values("a"), Plus({10, 20, 30, 40}, 1, 2 + f.aCopiedBack));
    EXPECT_EQ(values("b"), Plus({100, 200, 300, 400}, 2, 2 + f.bCopiedBack));
    // On PoCL a buffer over host memory is that memory: the kernel writes the wave.
    EXPECT_EQ(values("c"), Plus({1000, 2000, 3000, 4000}, 3, 2 + f.cWritten));
    // Kept after it: the kernel, a, b and the two staging buffers.
    left.kernels = 1;
    left.memObjects = PoolKeepsBuffers() ? 4 : 0;
    EXPECT_EQ(cltest::liveObjects(), left);
}

// Order of the run's calls: buffers a, b, c; copy in a (write), b (staging
// buffer, map, write, unmap); bind a, b, c; kernel; copy back a (read), b
// (staging buffer, map, blocking read, unmap); map and unmap c; finish.
INSTANTIATE_TEST_SUITE_P(, InjectedFailures, ::testing::Values(
    // function, nth, status, transfersPending, aCopiedBack, bCopiedBack, cWritten, kept
    InjectedFailure{"clCreateKernel", 1, CL_OUT_OF_HOST_MEMORY, false, 0, 0, 0, 0},
    InjectedFailure{"clCreateBuffer", 2, CL_MEM_OBJECT_ALLOCATION_FAILURE, false, 0, 0, 0, 1,
                    WaveBFailed("its buffer of 16 bytes could not be made")},
    InjectedFailure{"clCreateBuffer", 4, CL_MEM_OBJECT_ALLOCATION_FAILURE, true, 0, 0, 0, 2,
                    WaveBFailed("its staging buffer of 16 bytes could not be made")},
    InjectedFailure{"clEnqueueWriteBuffer", 2, CL_OUT_OF_RESOURCES, true, 0, 0, 0, 1,
                    WaveBFailed("its 16 bytes could not be copied in for want of memory")},
    InjectedFailure{"clEnqueueUnmapMemObject", 1, CL_OUT_OF_RESOURCES, true, 0, 0, 0, 2,
                    WaveBFailed("its 16 bytes could not be copied in for want of memory")},
    InjectedFailure{"clSetKernelArg", 2, CL_INVALID_ARG_VALUE, true, 0, 0, 0, 3,
                    "Argument 1, wave \"b\" (signed 32-bit, 4 points, word 0x40), passed as a buffer: the "
                    "kernel's parameter 1 is `__global int* b`"},
    InjectedFailure{"clEnqueueNDRangeKernel", 1, CL_OUT_OF_RESOURCES, true, 0, 0, 0, 3},
    InjectedFailure{"clCreateBuffer", 5, CL_MEM_OBJECT_ALLOCATION_FAILURE, true, 1, 0, 1, 3,
                    WaveBFailed("its staging buffer of 16 bytes could not be made")},
    InjectedFailure{"clEnqueueReadBuffer", 2, CL_OUT_OF_RESOURCES, true, 1, 0, 1, 2,
                    WaveBFailed("its 16 bytes could not be copied back for want of memory")},
    InjectedFailure{"clEnqueueUnmapMemObject", 2, CL_OUT_OF_RESOURCES, true, 1, 1, 1, 3,
                    WaveBFailed("its 16 bytes could not be copied back for want of memory")},
    InjectedFailure{"clEnqueueMapBuffer", 3, CL_MAP_FAILURE, true, 1, 1, 1, 4},
    InjectedFailure{"clEnqueueUnmapMemObject", 3, CL_OUT_OF_RESOURCES, true, 1, 1, 1, 4},
    InjectedFailure{"clFinish", 1, CL_OUT_OF_RESOURCES, true, 1, 1, 1, 4}),
    [](const auto& info) {
        return std::string(info.param.function) + "_" + std::to_string(info.param.nth);
    });

}  // namespace
}  // namespace ops

namespace ops {
namespace {

// A C++ exception out of an OpenCL call, as a driver may throw (Oclgrind does
// for sizes it cannot allocate): never silent. The operation prints which call
// failed and answers 1506; V_Flag is untouched, nothing of the run is left
// but the buffers the pool keeps, and the next run works.
struct LibraryException {
    const char* name;
    const char* line;      // the operation
    const char* function;  // the call that throws, its first call of the run
    int kept = 0;          // buffers the pool keeps: all the run borrowed but the thrower's
    // The run's source changed after the first run, so that the module has
    // kept no program of it and the run builds one.
    bool newSource = false;
};

void PrintTo(const LibraryException& e, std::ostream* out) { *out << e.name; }

class LibraryExceptions : public ThreeWaysTest, public ::testing::WithParamInterface<LibraryException> {};

TEST_P(LibraryExceptions, arePrintedWithTheCallAndAnswered1506) {
    const LibraryException& e = GetParam();
    // The first run makes the cached context and, for QuorCL, the pooled queue.
    // The cleanup message then empties the pools and the program cache, so
    // that the failing run makes its buffers (and its queue, which it keeps,
    // and its program, kept once built, and its kernel, kept unless the
    // failure spoilt it).
    ASSERT_EQ(run(e.line), 0) << printed();
    const bool runsAKernel = std::string(e.line).rfind("QuorCL ", 0) == 0;
    host.sendMessage(12);
    cltest::reset();
    host.clearHistory();
    host.setOutputNumber("V_Flag", 77);
    if (e.newSource) host.setString("src", std::string(kThreeWays) + "// not kept yet\n");

    cltest::throwFromCall(e.function, 1);
    EXPECT_EQ(run(e.line), 1506);
    EXPECT_EQ(printed(), std::string("An OpenCL library failed unexpectedly in ") + e.function + "\r");
    EXPECT_EQ(vFlag(), 77);
    cltest::ObjectCounts left;
    left.queues = runsAKernel ? 1 : 0;
    left.programs = runsAKernel && std::string(e.function) != "clBuildProgram" ? 1 : 0;
    left.kernels = runsAKernel && FailureKeepsTheKernel(e.function) ? 1 : 0;
    left.memObjects = PoolKeepsBuffers() ? e.kept : 0;
    EXPECT_EQ(cltest::liveObjects(), left) << "made: " << cltest::createdObjects();

    host.clearHistory();
    EXPECT_EQ(run(e.line), 0) << printed();
    EXPECT_EQ(printed(), "");
}

const char kRun[] = "QuorCL /KERN=\"k\" /SRCT=src /GSZE={4,1,1} /MFLG=flags a, b, c";

INSTANTIATE_TEST_SUITE_P(, LibraryExceptions, ::testing::Values(
    // name, line, function[, kept, newSource]
    LibraryException{"run_building", kRun, "clBuildProgram", 0, true},
    LibraryException{"run_making_a_buffer", kRun, "clCreateBuffer"},
    LibraryException{"run_mapping", kRun, "clEnqueueMapBuffer", 2},
    LibraryException{"run_setting_an_argument", kRun, "clSetKernelArg", 3},
    LibraryException{"run_enqueueing_the_kernel", kRun, "clEnqueueNDRangeKernel", 3},
    LibraryException{"run_reading_back", kRun, "clEnqueueReadBuffer", 2},
    LibraryException{"run_finishing", kRun, "clFinish", 4},
    LibraryException{"compile_building", "QuorCLCompile src", "clBuildProgram"},
    LibraryException{"compile_reading_the_binary", "QuorCLCompile src", "clGetProgramInfo"},
    LibraryException{"report_listing_platforms", "QuorCLInfo", "clGetPlatformIDs"},
    LibraryException{"report_reading_a_device", "QuorCLInfo", "clGetDeviceInfo"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ops
