// The kernel-run engine called directly, for what QuorCL never passes it (a
// memory-flag list shorter or longer than the waves, an empty binary), and its
// helpers: flag words, byte sizes, local-memory sizes. This executable carries
// its own copy of the module's code, pointed at the stand-in host's record.
#include "KernelTest.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "zeb/ZEBSupport.h"
#include "opencl/QuorCLCommandQueueFactory.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLOutcomeExceptions.h"
#include "operations/QuorCLEngine.h"

namespace ops {
namespace {

class Engine : public KernelTest {
protected:
    // The base comes first, so that the record handed to ZEBInit belongs to a host that is already
    // set up.
    void SetUp() override {
        KernelTest::SetUp();
        ZEBInit(host.hostRecord());
    }
    void TearDown() override { commandQueueFactory.deleteAllCommandQueues(); }

    void runOver(const std::string& source, const std::vector<waveHndl>& waves,
                 const std::vector<int>& memoryFlags, std::size_t items) {
        DoOpenCLCalculation(0, 0, cl::NDRange(items, 1, 1), cl::NullRange, "k", waves, memoryFlags,
                            QuorCLProgramBytes::Source(source));
    }
};

// Each argument shows something different: b needs a and itself copied in, c needs only itself,
// and a is overwritten with -1 so that a copy back of a cannot go unnoticed. The -1 is stored last
// because b still needs the old a[i].
const char kThree[] =
    "kernel void k(global int* a, global int* b, global int* c) {\n"
    "  size_t i = get_global_id(0);\n"
    "  b[i] = a[i] + b[i]; c[i] = c[i] * 2; a[i] = -1;\n"
    "}\n";

// One word for three waves: a is read-only, while b and c have no entry and must behave as if
// theirs were 0, copied in and copied back.
TEST_F(Engine, argumentsWithoutAWordAreLikeWordZero) {
    const Handle a = makeWaveWith("a", wt::kInt32, Values{1, 2, 3});
    const Handle b = makeWaveWith("b", wt::kInt32, Values{10, 20, 30});
    const Handle c = makeWaveWith("c", wt::kInt32, Values{5, 6, 7});

    runOver(kThree, {a, b, c}, {CL_MEM_READ_ONLY}, 3);

    // The kernel stored -1 in its buffer, but a read-only argument is not copied back, so the wave
    // keeps 1, 2, 3.
    EXPECT_EQ(values("a"), (Values{1, 2, 3}));
    EXPECT_EQ(values("b"), (Values{11, 22, 33}));
    EXPECT_EQ(values("c"), (Values{10, 12, 14}));
    // The log is in call order and buffers are made in argument order, so entries 0, 1 and 2
    // belong to a, b and c.
    const auto buffers = cltest::callLog("clCreateBuffer");
    ASSERT_EQ(buffers.size(), 3u);
    EXPECT_EQ(buffers[0].fields.at("flags"), CL_MEM_READ_ONLY);
    EXPECT_EQ(buffers[1].fields.at("flags"), 0);
    EXPECT_EQ(buffers[2].fields.at("flags"), 0);
    // All three waves are copied in, but only b and c are read back, hence three writes and two
    // reads.
    EXPECT_EQ(cltest::callCount("clEnqueueWriteBuffer"), 3u);
    EXPECT_EQ(cltest::callCount("clEnqueueReadBuffer"), 2u);
}

// With an empty list even a counts as word 0, so this time the kernel's -1 does reach the wave.
TEST_F(Engine, noWordsAtAllMakeEveryWaveAPlainBuffer) {
    const Handle a = makeWaveWith("a", wt::kInt32, Values{1, 2});
    const Handle b = makeWaveWith("b", wt::kInt32, Values{10, 20});
    const Handle c = makeWaveWith("c", wt::kInt32, Values{5, 6});

    runOver(kThree, {a, b, c}, {}, 2);

    EXPECT_EQ(values("a"), (Values{-1, -1}));
    EXPECT_EQ(values("b"), (Values{11, 22}));
    EXPECT_EQ(values("c"), (Values{10, 12}));
    for (const cltest::CallRecord& buffer : cltest::callLog("clCreateBuffer")) EXPECT_EQ(buffer.fields.at("flags"), 0);
}

// The list has two words for one wave. The second, 0x06, belongs to no argument, yet it is still
// checked and refused, so surplus words are not ignored.
TEST_F(Engine, refusedWordBeyondTheWavesStopsTheRunBeforeOpenCL) {
    const Handle a = makeWaveWith("a", wt::kInt32, Values{1});
    try {
        runOver("kernel void k(global int* a) { }\n", {a}, {0, 0x06}, 1);
        FAIL() << "no exception";
    } catch (const QuorCLHostResult& result) {
        EXPECT_EQ(result.code, 187);
    }
    // Not one call of any kind: the words are checked before the engine so much as asks for a
    // platform or device.
    EXPECT_EQ(cltest::totalCalls(), 0u);
}

TEST_F(Engine, emptyBinaryIsAnExplainedRuntimeErrorBeforeAProgramIsMade) {
    const Handle a = makeWaveWith("a", wt::kInt32, Values{1});
    const std::vector<unsigned char> empty;
    try {
        DoOpenCLCalculation(0, 0, cl::NDRange(1, 1, 1), cl::NullRange, "k", {a}, {},
                            QuorCLProgramBytes::Binary(empty.data(), empty.size()));
        ADD_FAILURE() << "no error raised";
    } catch (const QuorCLExplainedRuntimeError& e) {
        // No wave was named as the binary's.
        EXPECT_EQ(e.explanation, "The /SRCB wave holds no bytes: give it a binary that QuorCLCompile made");
    }
    EXPECT_EQ(cltest::callCount("clCreateProgramWithBinary"), 0u);
    EXPECT_EQ(cltest::callCount("clCreateProgramWithSource"), 0u);
}

// An accepted word gives its low four bits, the access bits and CL_MEM_USE_HOST_PTR: 0x29 gives
// 0x09 and 0x7FFFFF10 gives 0. In this table a word is refused when it has both 0x02 and 0x04, as
// 0x16 does, or both 0x08 and 0x40, as 0x58 does.
TEST_F(Engine, memoryFlagWords) {
    // Accepted words give 0 to 15, so -1 cannot be mistaken for a result.
    constexpr int kRefused = -1;
    const struct {
        int word;
        int openCLFlags;
    } cases[] = {
        {0x00, 0x00}, {0x01, 0x01}, {0x02, 0x02}, {0x04, 0x04}, {0x08, 0x08}, {0x0A, 0x0A},
        {0x0C, 0x0C}, {0x0B, 0x0B}, {0x10, 0x00}, {0x13, 0x03}, {0x20, 0x00}, {0x29, 0x09},
        {0x30, 0x00}, {0x40, 0x00}, {0x41, 0x01}, {0x42, 0x02}, {0x44, 0x04}, {0x80, 0x00},
        {0x85, 0x05}, {0x7FFFFF10, 0x00}, {0x06, kRefused}, {0x07, kRefused}, {0x0F, kRefused},
        {0x16, kRefused}, {0x26, kRefused}, {0x48, kRefused}, {0x49, kRefused}, {0x58, kRefused},
        {0x68, kRefused}, {0x78, kRefused}, {0x4E, kRefused}, {0x7FFFFFFF, kRefused},
    };
    for (const auto& c : cases) {
        if (c.openCLFlags == kRefused) {
            try {
                ConvertQuorCLFlagsToOpenCLFlags(c.word);
                // Reached only if nothing was thrown. ADD_FAILURE does not leave the test, so the
                // remaining words are still tried.
                ADD_FAILURE() << std::hex << "word 0x" << c.word << " was accepted";
            } catch (const QuorCLHostResult& result) {
                EXPECT_EQ(result.code, 187) << std::hex << "word 0x" << c.word;
            }
        } else {
            EXPECT_EQ(ConvertQuorCLFlagsToOpenCLFlags(c.word), c.openCLFlags) << std::hex << "word 0x" << c.word;
        }
    }
}

// Bit 0x10 makes the argument local and wins over 0x20, as 0x30 shows; 0x20 alone passes it by
// value; anything else is a buffer. For a buffer, 0x02 drops the copy in and 0x04 the copy back.
// With 0x08 mapping replaces both copies, and 0x0C needs no mapping either. 0x40 adds staging
// without changing which copies are made.
TEST_F(Engine, whatEachWordMakesOfItsArgument) {
    constexpr bool Y = true, N = false;
    const struct {
        int word;
        bool local, byValue, buffer, copiedIn, copiedBack, mapped, staged;
    } cases[] = {
        // word, local, byValue, buffer, copiedIn, copiedBack, mapped, staged
        {0x00, N, N, Y, Y, Y, N, N}, {0x01, N, N, Y, Y, Y, N, N}, {0x02, N, N, Y, N, Y, N, N},
        {0x04, N, N, Y, Y, N, N, N}, {0x08, N, N, Y, N, N, Y, N}, {0x09, N, N, Y, N, N, Y, N},
        {0x0A, N, N, Y, N, N, Y, N}, {0x0C, N, N, Y, N, N, N, N}, {0x10, Y, N, N, N, N, N, N},
        {0x13, Y, N, N, N, N, N, N}, {0x30, Y, N, N, N, N, N, N}, {0x20, N, Y, N, N, N, N, N},
        {0x25, N, Y, N, N, N, N, N}, {0x40, N, N, Y, Y, Y, N, Y}, {0x42, N, N, Y, N, Y, N, Y},
        {0x44, N, N, Y, Y, N, N, Y}, {0x80, N, N, Y, Y, Y, N, N},
    };
    for (const auto& c : cases) {
        const QuorCLMemoryUse use = MemoryUseOfWord(c.word);
        // Comparing whole rows lets one failure print all seven answers for the word.
        const std::vector<bool> got = {use.local, use.byValue, use.buffer, use.copiedIn,
                                       use.copiedBack, use.mapped, use.staged};
        const std::vector<bool> expected = {c.local, c.byValue, c.buffer, c.copiedIn,
                                            c.copiedBack, c.mapped, c.staged};
        EXPECT_EQ(got, expected) << std::hex << "word 0x" << c.word;
        // The low bits are kept even where no buffer is made: 0x13 is local and still reports 3.
        EXPECT_EQ(use.openCLFlags, c.word & 0x0F) << std::hex << "word 0x" << c.word;
    }
    // A buffer with more than one access bit is OpenCL's -30; with 0x06 in
    // it, the 187 refusal comes first.
    for (int word : {0x03, 0x05, 0x0B, 0x0D, 0x43, 0x45, 0x83}) {
        try {
            MemoryUseOfWord(word);
            ADD_FAILURE() << std::hex << "word 0x" << word << " was accepted";
        } catch (const QuorCLError& e) {
            EXPECT_EQ(e.code, CL_INVALID_VALUE) << std::hex << "word 0x" << word;
        }
    }
    // 0x4B lacks the 0x04 bit; it is refused for 0x08 together with 0x40. It also has two access
    // bits, so it shows that this refusal too comes before the -30.
    for (int word : {0x06, 0x07, 0x0E, 0x4B}) {
        try {
            MemoryUseOfWord(word);
            ADD_FAILURE() << std::hex << "word 0x" << word << " was accepted";
        } catch (const QuorCLHostResult& result) {
            EXPECT_EQ(result.code, 187) << std::hex << "word 0x" << word;
        }
    }
}

// Sizes are points times element size, doubled for complex types: ten complex doubles take 10 * 8
// * 2 = 160 bytes. The 5 by 2 wave must match the 10-point one, so all dimensions have to be
// multiplied.
TEST_F(Engine, byteSizeOfEveryNumberType) {
    const struct {
        int type;
        std::size_t bytesOfTenPoints;
    } cases[] = {
        {wt::kFloat32, 40}, {wt::kFloat64, 80}, {wt::kInt8, 10}, {wt::kInt16, 20}, {wt::kInt32, 40},
        {wt::kUInt8, 10}, {wt::kUInt16, 20}, {wt::kUInt32, 40},
        {wt::kFloat32 | wt::kComplex, 80}, {wt::kFloat64 | wt::kComplex, 160},
        {wt::kInt8 | wt::kComplex, 20}, {wt::kInt16 | wt::kComplex, 40}, {wt::kInt32 | wt::kComplex, 80},
        {wt::kUInt8 | wt::kComplex, 20}, {wt::kUInt16 | wt::kComplex, 40}, {wt::kUInt32 | wt::kComplex, 80},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WaveDataSizeInBytes(makeWave("w", c.type, {10})), c.bytesOfTenPoints) << "type " << c.type;
        EXPECT_EQ(WaveDataSizeInBytes(makeWave("w", c.type, {5, 2})), c.bytesOfTenPoints) << "type " << c.type;
    }
    // No points is a valid size of 0, not an error.
    EXPECT_EQ(WaveDataSizeInBytes(makeWave("empty", wt::kFloat64, {0})), 0u);
    // Types that hold no numbers have no element size and are answered with code 1.
    for (int type : {wt::kText, wt::kKind256, wt::kKind16384}) {
        try {
            WaveDataSizeInBytes(makeWave("w", type, {3}));
            ADD_FAILURE() << "type " << type << " has a byte size";
        } catch (const QuorCLHostResult& result) {
            EXPECT_EQ(result.code, 1) << "type " << type;
        }
    }
}

// The fraction is cut, not rounded: 256.7 gives 256 and 0.99 gives 0. The value 4000000000 would
// not survive a detour through a signed 32-bit integer.
TEST_F(Engine, localMemorySizeIsTheValueTruncated) {
    const struct {
        int type;
        double value;
        std::size_t bytes;
    } cases[] = {
        {wt::kFloat64, 256.7, 256}, {wt::kFloat64, 0, 0}, {wt::kFloat64, 0.99, 0},
        {wt::kFloat32, 1024, 1024}, {wt::kInt32, 4096, 4096}, {wt::kUInt32, 4000000000.0, 4000000000u},
#if SIZE_MAX > 0xFFFFFFFFu
        // The largest double below 2^64 still is a size.
        {wt::kFloat64, 18446744073709549568.0, 18446744073709549568u},
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(SharedMemorySizeFromWave(makeWaveWith("size", c.type, Values{c.value})), c.bytes) << c.value;
}

TEST_F(Engine, localMemorySizeThatIsNoByteCount) {
    const char kNotOnePoint[] =
        "Size of __shared memory must be specified in a numeric, non-complex wave with a single point";
    const char kNotAByteCount[] =
        "Size of __shared memory must be a number of bytes from 0 to the device's address range";
    const struct {
        Handle wave;
        const char* message;
    } cases[] = {
        {makeWaveWith("twoPoints", wt::kFloat64, Values{1, 1}), kNotOnePoint},
        {makeWaveWith("complex", wt::kInt32 | wt::kComplex, Values{16}, Values{0}), kNotOnePoint},
        {makeWaveWith("negative", wt::kFloat64, Values{-0.5}), kNotAByteCount},
        {makeWaveWith("minusOne", wt::kInt8, Values{-1}), kNotAByteCount},
        {makeWaveWith("notANumber", wt::kFloat64, Values{std::nan("")}), kNotAByteCount},
        {makeWaveWith("twoTo64", wt::kFloat64, Values{18446744073709551616.0}), kNotAByteCount},
        {makeWaveWith("huge", wt::kFloat64, Values{1e300}), kNotAByteCount},
    };
    for (const auto& c : cases) {
        try {
            SharedMemorySizeFromWave(c.wave);
            ADD_FAILURE() << host.waveInfo(c.wave).name << " was taken as a size";
        } catch (const QuorCLPrintedRuntimeError& e) {
            EXPECT_STREQ(e.what(), c.message) << host.waveInfo(c.wave).name;
        }
    }
}

}  // namespace
}  // namespace ops
