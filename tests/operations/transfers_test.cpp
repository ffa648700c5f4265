// What each memory-flag word makes of its wave: the buffer and its flags, the
// copies in and back (plain or through a staging buffer), the maps, the kernel
// argument, and what the wave holds afterwards. The layer's call log shows the
// OpenCL side; the wave contents show what came back.
#include "KernelTest.h"

#include <cstdio>
#include <limits>

namespace ops {
namespace {

// The wave under test is w (16-bit, 8 points: 16 bytes); `seen` (32-bit, 32
// bytes) is a plain buffer that records what the kernel found in w.
constexpr int kPoints = 8;
constexpr long long kWaveBytes = 16;
constexpr long long kSeenBytes = 32;

const char kRecordAndOverwrite[] =
    "kernel void k(global short* w, global int* seen) {\n"
    "  size_t i = get_global_id(0);\n"
    "  seen[i] = w[i];\n"
    "  w[i] = (short)(1000 + i);\n"
    "}\n";

Values Original() {
    Values v;
    for (int i = 0; i < kPoints; ++i) v.push_back(7000 + 3 * i);
    return v;
}

Values KernelResults() {
    Values v;
    for (int i = 0; i < kPoints; ++i) v.push_back(1000 + i);
    return v;
}

struct BufferRow {
    int word;
    long long bufferFlags;
    bool hostMemory;  // the buffer is made over the wave's own memory
    bool copiedIn;
    bool copiedBack;
    bool staged;
    bool waveHoldsResults;
};

void PrintTo(const BufferRow& row, std::ostream* out) { *out << "word 0x" << std::hex << row.word; }

class Transfers : public KernelTest, public ::testing::WithParamInterface<BufferRow> {};

TEST_P(Transfers, bufferArgumentOfTheWord) {
    const BufferRow& row = GetParam();
    host.setString("src", kRecordAndOverwrite);
    makeWaveWith("w", wt::kInt16, Original());
    makeWave("seen", wt::kInt32, {kPoints});
    makeWaveWith("flags", wt::kInt32, Values{static_cast<double>(row.word), 0});
    const long long waveMemory = cltest::addressOf(waveData("w"));

    ASSERT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={8,1,1} /MFLG=flags w, seen"), 0) << printed();

    // The buffer of w: one, with the word's low four bits, over the wave's memory only with 0x08.
    const auto buffers = callsWhere("clCreateBuffer", "size", kWaveBytes);
    const long long staging = CL_MEM_ALLOC_HOST_PTR;
    long long argumentBuffers = 0, stagingBuffers = 0;
    for (const cltest::CallRecord& b : buffers) {
        if (b.fields.at("flags") == staging && b.fields.at("host_ptr") == 0) {
            ++stagingBuffers;
            continue;
        }
        ++argumentBuffers;
        EXPECT_EQ(b.fields.at("flags"), row.bufferFlags);
        EXPECT_EQ(b.fields.at("host_ptr"), row.hostMemory ? waveMemory : 0);
    }
    EXPECT_EQ(argumentBuffers, 1);
    EXPECT_EQ(stagingBuffers, row.staged ? row.copiedIn + row.copiedBack : 0);

    // Copies in: non-blocking, from the wave or (staged) from mapped staging memory.
    const auto writes = callsWhere("clEnqueueWriteBuffer", "size", kWaveBytes);
    ASSERT_EQ(writes.size(), row.copiedIn ? 1u : 0u);
    for (const cltest::CallRecord& write : writes) {
        EXPECT_EQ(write.fields.at("blocking"), 0);
        EXPECT_EQ(write.fields.at("ptr") == waveMemory, !row.staged);
    }
    // Copies back: non-blocking into the wave, or blocking into staging memory.
    const auto reads = callsWhere("clEnqueueReadBuffer", "size", kWaveBytes);
    ASSERT_EQ(reads.size(), row.copiedBack ? 1u : 0u);
    for (const cltest::CallRecord& read : reads) {
        EXPECT_EQ(read.fields.at("blocking"), row.staged ? 1 : 0);
        EXPECT_EQ(read.fields.at("ptr") == waveMemory, !row.staged);
    }
    // Maps: a blocking write-map of every staging buffer; a non-blocking
    // read-map of a host-memory buffer the kernel may write.
    const auto maps = cltest::callLog("clEnqueueMapBuffer");
    long long stagingMaps = 0, hostMemoryMaps = 0;
    for (const cltest::CallRecord& map : maps) {
        EXPECT_EQ(map.fields.at("offset"), 0);
        EXPECT_EQ(map.fields.at("size"), kWaveBytes);
        if (map.fields.at("map_flags") == CL_MAP_WRITE && map.fields.at("blocking") == 1)
            ++stagingMaps;
        else if (map.fields.at("map_flags") == CL_MAP_READ && map.fields.at("blocking") == 0)
            ++hostMemoryMaps;
        else
            ADD_FAILURE() << "unexpected map: flags " << map.fields.at("map_flags") << ", blocking "
                          << map.fields.at("blocking");
    }
    EXPECT_EQ(stagingMaps, stagingBuffers);
    EXPECT_EQ(hostMemoryMaps, row.hostMemory ? 1 : 0);
    EXPECT_EQ(cltest::callLog("clEnqueueUnmapMemObject").size(), maps.size());

    // The plain buffer `seen` is copied in and back as always.
    EXPECT_EQ(callsWhere("clEnqueueWriteBuffer", "size", kSeenBytes).size(), 1u);
    EXPECT_EQ(callsWhere("clEnqueueReadBuffer", "size", kSeenBytes).size(), 1u);

    // Order: copies in before the kernel, copies back and maps of results
    // after it, and one wait at the very end.
    const auto log = cltest::callLog();
    const long kernel = firstCallIndex(log, "clEnqueueNDRangeKernel");
    ASSERT_GE(kernel, 0);
    EXPECT_LT(lastCallIndex(log, "clEnqueueWriteBuffer"), kernel);
    EXPECT_GT(firstCallIndex(log, "clEnqueueReadBuffer"), kernel);
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].function == "clEnqueueMapBuffer" && log[i].fields.at("map_flags") == CL_MAP_READ) {
            EXPECT_GT(static_cast<long>(i), kernel);
        }
    }
    EXPECT_EQ(cltest::callCount("clFinish"), 1u);
    EXPECT_EQ(lastCallIndex(log, "clFinish"), static_cast<long>(log.size()) - 1);

    const auto bindings = callsWhere("clSetKernelArg", "index", 0);
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].fields.at("size"), static_cast<long long>(sizeof(cl_mem)));
    EXPECT_EQ(bindings[0].fields.at("value_null"), 0);

    // What the kernel found in w, and what w holds now.
    if (row.copiedIn || row.hostMemory) {
        EXPECT_EQ(values("seen"), Original());
    }
    EXPECT_EQ(values("w"), row.waveHoldsResults ? KernelResults() : Original());
}

const long long kReadWrite = CL_MEM_READ_WRITE, kWriteOnly = CL_MEM_WRITE_ONLY,
                kReadOnly = CL_MEM_READ_ONLY, kUseHost = CL_MEM_USE_HOST_PTR;

//                       word  buffer flags            host   in     back   staged results
INSTANTIATE_TEST_SUITE_P(, Transfers, ::testing::Values(
    // word, bufferFlags, hostMemory, copiedIn, copiedBack, staged, waveHoldsResults
    BufferRow{0x00, 0,                      false, true,  true,  false, true},
    BufferRow{0x01, kReadWrite,             false, true,  true,  false, true},
    BufferRow{0x02, kWriteOnly,             false, false, true,  false, true},
    BufferRow{0x04, kReadOnly,              false, true,  false, false, false},
    BufferRow{0x08, kUseHost,               true,  false, false, false, true},
    BufferRow{0x0A, kUseHost | kWriteOnly,  true,  false, false, false, true},
    BufferRow{0x40, 0,                      false, true,  true,  true,  true},
    BufferRow{0x42, kWriteOnly,             false, false, true,  true,  true},
    BufferRow{0x44, kReadOnly,              false, true,  false, true,  false},
    BufferRow{0x80, 0,                      false, true,  true,  false, true}),
    [](const auto& info) {
        char name[16];
        std::snprintf(name, sizeof name, "word_0x%02X", info.param.word);
        return std::string(name);
    });

class LocalMemory : public KernelTest, public ::testing::WithParamInterface<int> {};

TEST_P(LocalMemory, sizeWaveGivesLocalMemoryOfThatManyBytes) {
    // Each group of 64 work items reverses its ids through 256 bytes of local memory.
    host.setString("src",
                   "kernel void k(local int* scratch, global int* out) {\n"
                   "  size_t l = get_local_id(0);\n"
                   "  scratch[l] = (int)get_global_id(0) * 3;\n"
                   "  barrier(CLK_LOCAL_MEM_FENCE);\n"
                   "  out[get_global_id(0)] = scratch[get_local_size(0) - 1 - l];\n"
                   "}\n");
    makeWaveWith("size", wt::kFloat64, Values{256.7});
    makeWave("out", wt::kInt32, {128});
    makeWaveWith("flags", wt::kInt32, Values{static_cast<double>(GetParam()), 0});

    ASSERT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={128,1,1} /WGRP={64,1,1} /MFLG=flags size, out"), 0)
        << printed();
    const auto bindings = callsWhere("clSetKernelArg", "index", 0);
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].fields.at("size"), 256);
    EXPECT_EQ(bindings[0].fields.at("value_null"), 1);
    // No buffer and no transfer for the size wave: only `out` (512 bytes) has one.
    for (const cltest::CallRecord& b : cltest::callLog("clCreateBuffer")) EXPECT_EQ(b.fields.at("size"), 512);
    EXPECT_EQ(cltest::callCount("clEnqueueWriteBuffer"), 1u);
    EXPECT_EQ(cltest::callCount("clEnqueueReadBuffer"), 1u);

    Values expected;
    for (int g = 0; g < 128; ++g) expected.push_back(3 * ((g / 64) * 64 + 63 - g % 64));
    EXPECT_EQ(values("out"), expected);
    EXPECT_EQ(values("size"), Values{256.7});
}

// 0x30 has both the local-memory and the by-value bit: local memory wins.
INSTANTIATE_TEST_SUITE_P(, LocalMemory, ::testing::Values(0x10, 0x30),
                         [](const auto& info) { return info.param == 0x10 ? "word_0x10" : "word_0x30"; });

class ByValue : public KernelTest {};

TEST_F(ByValue, onePointFloatWaveIsAFourByteValue) {
    host.setString("src",
                   "kernel void k(float v, global float* out) { out[get_global_id(0)] = v * (float)get_global_id(0); }\n");
    makeWaveWith("v", wt::kFloat32, Values{-2.5});
    makeWave("out", wt::kFloat32, {6});
    makeWaveWith("flags", wt::kInt32, Values{0x20, 0});

    ASSERT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={6,1,1} /MFLG=flags v, out"), 0) << printed();
    const auto bindings = callsWhere("clSetKernelArg", "index", 0);
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].fields.at("size"), 4);
    EXPECT_EQ(bindings[0].fields.at("value_null"), 0);
    EXPECT_EQ(cltest::callCount("clCreateBuffer"), 1u);
    EXPECT_EQ(values("out"), (Values{0, -2.5, -5, -7.5, -10, -12.5}));
    EXPECT_EQ(values("v"), Values{-2.5});
}

TEST_F(ByValue, complexDoubleWaveOfThreePointsIsA48ByteValue) {
    if (!CaseDeviceHasDoubles()) GTEST_SKIP() << "the device has no double precision";
    host.setString("src",
                   "#pragma OPENCL EXTENSION cl_khr_fp64 : enable\n"
                   "typedef struct { double2 a, b, c; } Triple;\n"
                   "kernel void k(Triple t, global double* out) {\n"
                   "  out[0] = t.a.x; out[1] = t.a.y; out[2] = t.b.x;\n"
                   "  out[3] = t.b.y; out[4] = t.c.x; out[5] = t.c.y;\n"
                   "}\n");
    makeWaveWith("t", wt::kFloat64 | wt::kComplex, Values{1.25, -3, 1e-200}, Values{2, 0.1, -7});
    makeWave("out", wt::kFloat64, {6});
    makeWaveWith("flags", wt::kInt32, Values{0x20, 0});

    ASSERT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={1,1,1} /MFLG=flags t, out"), 0) << printed();
    const auto bindings = callsWhere("clSetKernelArg", "index", 0);
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].fields.at("size"), 48);
    EXPECT_EQ(values("out"), (Values{1.25, 2, -3, 0.1, 1e-200, -7}));
}

// One kernel with each kind of argument: memory objects bind a handle as wide
// as a pointer of the build (4 bytes on 32-bit), a value binds the wave's own
// bytes, local memory the size its wave holds; the device's pointers are as
// wide as the build's.
TEST_F(ByValue, argumentSizesFollowThePointerWidthOfTheBuild) {
    host.setString("src",
                   "kernel void k(global uint* out, uint v, local uint* scratch, global const uint* in) {\n"
                   "  scratch[0] = in[0] + v;\n"
                   "  barrier(CLK_LOCAL_MEM_FENCE);\n"
                   "  out[0] = scratch[0]; out[1] = (uint)sizeof(global uint*);\n"
                   "}\n");
    makeWave("out", wt::kUInt32, {2});
    makeWaveWith("v", wt::kUInt32, Values{1000});
    makeWaveWith("scratch", wt::kInt32, Values{16});
    makeWaveWith("in", wt::kUInt32, Values{234});
    makeWaveWith("flags", wt::kInt32, Values{0x00, 0x20, 0x10, 0x00});

    ASSERT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={1,1,1} /MFLG=flags out, v, scratch, in"), 0) << printed();
    const long long handle = sizeof(cl_mem);
    EXPECT_EQ(handle, static_cast<long long>(sizeof(void*)));
    const long long expected[][2] = {{handle, 0}, {4, 0}, {16, 1}, {handle, 0}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("argument " + std::to_string(i));
        const auto binding = callsWhere("clSetKernelArg", "index", i);
        ASSERT_EQ(binding.size(), 1u);
        EXPECT_EQ(binding[0].fields.at("size"), expected[i][0]);
        EXPECT_EQ(binding[0].fields.at("value_null"), expected[i][1]);
    }
    EXPECT_EQ(values("out"), (Values{1234, static_cast<double>(sizeof(void*))}));
}

// Words refused before any OpenCL object exists, whatever else they carry.
class RefusedWords : public KernelTest, public ::testing::WithParamInterface<int> {};

TEST_P(RefusedWords, refusedWith187BeforeAnyOpenCLCall) {
    // One point, so that the wave is a good local-memory size (0x10) or value (0x20) too.
    host.setString("src", "kernel void k(global float* a) { a[get_global_id(0)] = 1.0f; }\n");
    makeWaveWith("a", wt::kFloat32, Values{64});
    makeWaveWith("flags", wt::kInt32, Values{static_cast<double>(GetParam())});

    EXPECT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={1,1,1} /MFLG=flags a"), 187);
    EXPECT_EQ(cltest::totalCalls(), 0u);
    EXPECT_EQ(values("a"), Values{64});
    EXPECT_EQ(printed(), "");
}

INSTANTIATE_TEST_SUITE_P(, RefusedWords, ::testing::Values(0x06, 0x16, 0x26, 0x36, 0x48, 0x58, 0x68, 0x4E),
                         [](const auto& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "word_0x%02X", info.param);
                             return std::string(name);
                         });

// A buffer word with more than one access bit (read-write, write-only,
// read-only), which OpenCL refuses with -30: refused so before any OpenCL call
// on every vendor (Oclgrind would take it and not copy the wave in), while the
// same bits on a local-memory or by-value argument make no buffer and run.
class AmbiguousAccessWords : public KernelTest, public ::testing::WithParamInterface<int> {};

TEST_P(AmbiguousAccessWords, refusedWithMinus30BeforeAnyOpenCLCall) {
    host.setString("src", "kernel void k(global float* a) { a[get_global_id(0)] += 1.0f; }\n");
    makeWaveWith("a", wt::kFloat32, Values{64, 65});
    makeWaveWith("flags", wt::kInt32, Values{static_cast<double>(GetParam())});
    host.setOutputNumber("V_Flag", 77);

    EXPECT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={2,1,1} /MFLG=flags a"), 10002);
    const int word = GetParam();
    std::string bits;
    for (const auto& [bit, name] : {std::pair{1, "read-write 0x01"}, {2, "write-only 0x02"}, {4, "read-only 0x04"}})
        if (word & bit) bits += (bits.empty() ? "" : " and ") + std::string(name);
    char wordText[8];
    std::snprintf(wordText, sizeof wordText, "0x%02X", word);
    const std::string lines = "OpenCL error code -30\rArgument 0, wave \"a\" (32-bit float, 2 points, word " +
                              std::string(wordText) + "): its word has " + bits +
                              ": a buffer takes at most one access bit\r";
    EXPECT_EQ(printed(), lines);
    EXPECT_EQ(vFlag(), -30);
    EXPECT_EQ(cltest::totalCalls(), 0u);
    EXPECT_EQ(values("a"), (Values{64, 65}));
    host.clearHistory();
    EXPECT_EQ(quorCL("/Z /KERN=\"k\" /SRCT=src /GSZE={2,1,1} /MFLG=flags a"), 0);
    EXPECT_EQ(printed(), lines);
}

TEST_P(AmbiguousAccessWords, runOnALocalOrByValueArgument) {
    host.setString("src",
                   "kernel void k(global int* r, local int* t, int v) {\n"
                   "  t[0] = v; r[get_global_id(0)] = t[0] + 1; }\n");
    makeWaveWith("r", wt::kInt32, Values{0});
    makeWaveWith("t", wt::kInt32, Values{16});
    makeWaveWith("v", wt::kInt32, Values{41});
    const double word = GetParam() & ~(0x08 | 0x40);  // neither host memory nor staged
    makeWaveWith("flags", wt::kInt32, Values{0, 0x10 + word, 0x20 + word});

    ASSERT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={1,1,1} /WGRP={1,1,1} /MFLG=flags r, t, v"), 0)
        << printed();
    EXPECT_EQ(values("r"), Values{42});
}

INSTANTIATE_TEST_SUITE_P(, AmbiguousAccessWords, ::testing::Values(0x03, 0x05, 0x0B, 0x0D, 0x43, 0x45),
                         [](const auto& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "word_0x%02X", info.param);
                             return std::string(name);
                         });

class DataWaveChecks : public KernelTest {};

TEST_F(DataWaveChecks, aWordRefusedWith187ComesBeforeAnAmbiguousBuffer) {
    host.setString("src", "kernel void k(global float* a, global float* b) { }\n");
    makeWaveWith("a", wt::kFloat32, Values{1});
    makeWaveWith("b", wt::kFloat32, Values{2});
    makeWaveWith("flags", wt::kInt32, Values{0x03, 0x06});
    host.setOutputNumber("V_Flag", 77);

    EXPECT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={1,1,1} /MFLG=flags a, b"), 187);
    EXPECT_EQ(vFlag(), 77);
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(cltest::totalCalls(), 0u);
}

TEST_F(DataWaveChecks, textDataWaveFailsWith1BeforeFlagsAndOpenCL) {
    host.setString("src", "kernel void k(global float* a, global float* b) { }\n");
    makeWaveWith("a", wt::kFloat32, Values{1});
    makeWave("t", wt::kText, {1});
    // The second word is refused too, but the text wave is found first.
    makeWaveWith("flags", wt::kInt32, Values{0, 0x06});

    EXPECT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={1,1,1} a, t"), 1);
    EXPECT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={1,1,1} /MFLG=flags a, t"), 1);
    EXPECT_EQ(cltest::totalCalls(), 0u);
    EXPECT_EQ(printed(), "");
}

TEST_F(DataWaveChecks, flagListNotOnePerWaveIsRefusedBeforeOpenCL) {
    host.setString("src", "kernel void k(global float* a, global float* b, global float* c) { }\n");
    for (const char* name : {"a", "b", "c"}) makeWaveWith(name, wt::kFloat32, Values{1, 2});
    makeWaveWith("two", wt::kInt32, Values{0x04, 0x02});
    makeWaveWith("four", wt::kInt32, Values{0, 0, 0, 0});

    EXPECT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={2,1,1} /MFLG=two a, b, c"), 1506);
    EXPECT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={2,1,1} /MFLG=four a, b, c"), 1506);
    EXPECT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={2,1,1} /MFLG=four /Z a, b, c"), 1506);
    EXPECT_EQ(cltest::totalCalls(), 0u);
    EXPECT_EQ(printed(),
              "The /MFLG wave \"two\" has 2 points for 3 data waves: give one memory-flag word per data wave\r"
              "The /MFLG wave \"four\" has 4 points for 3 data waves: give one memory-flag word per data wave\r");
}

TEST_F(DataWaveChecks, eachWordGovernsItsOwnWave) {
    host.setString("src",
                   "kernel void k(global int* a, global int* b, global int* c) {\n"
                   "  size_t i = get_global_id(0);\n"
                   "  a[i] += 1; b[i] = c[i] * 2; c[i] = -1;\n"
                   "}\n");
    makeWaveWith("a", wt::kInt32, Values{10, 20});
    makeWaveWith("b", wt::kInt32, Values{-5, -6});
    makeWaveWith("c", wt::kInt32, Values{7, 8});
    // a read-write, b write-only, c read-only.
    makeWaveWith("flags", wt::kFloat64, Values{0.7, 1.6, 4.2});

    ASSERT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={2,1,1} /MFLG=flags a, b, c"), 0) << printed();
    EXPECT_EQ(values("a"), (Values{11, 21}));
    EXPECT_EQ(values("b"), (Values{14, 16}));
    EXPECT_EQ(values("c"), (Values{7, 8}));
    const auto buffers = cltest::callLog("clCreateBuffer");
    ASSERT_EQ(buffers.size(), 3u);
    EXPECT_EQ(buffers[0].fields.at("flags"), CL_MEM_READ_WRITE);
    EXPECT_EQ(buffers[1].fields.at("flags"), CL_MEM_WRITE_ONLY);
    EXPECT_EQ(buffers[2].fields.at("flags"), CL_MEM_READ_ONLY);
}

TEST_F(DataWaveChecks, zeroPointFlagWaveIsLikeNoFlags) {
    host.setString("src",
                   "kernel void k(global int* a, global int* b) { size_t i = get_global_id(0); a[i] += b[i]; b[i] = 0; }\n");
    // Through the callbacks (marker 2) the host reports one dimension of 0
    // points for an empty wave; a direct read of its record (marker 1) sees no
    // dimension at all. Either way it is an empty flag list.
    for (const int16_t marker : {1, 2}) {
        SCOPED_TRACE("layout marker " + std::to_string(marker));
        host.sendMessage(12);  // the run makes its buffers, none kept from before
        cltest::reset();
        makeWaveWith("a", wt::kInt32, Values{1, 2});
        makeWaveWith("b", wt::kInt32, Values{30, 40});
        host.makeWave("flags", wt::kInt32, {0}, marker);

        ASSERT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={2,1,1} /MFLG=flags a, b"), 0) << printed();
        EXPECT_EQ(values("a"), (Values{31, 42}));
        EXPECT_EQ(values("b"), (Values{0, 0}));
        EXPECT_EQ(cltest::callCount("clCreateBuffer"), 2u);
        for (const cltest::CallRecord& b : cltest::callLog("clCreateBuffer")) EXPECT_EQ(b.fields.at("flags"), 0);
    }
}

// A local-memory size wave must hold one real number of bytes the device can address.
struct SizeWaveCase {
    const char* name;
    int type;
    Values real, imaginary;
    int result;
    const char* printed;
};

void PrintTo(const SizeWaveCase& c, std::ostream* out) { *out << c.name; }

const char kNotOnePoint[] =
    "Size of __shared memory must be specified in a numeric, non-complex wave with a single point\r";
const char kNotAByteCount[] =
    "Size of __shared memory must be a number of bytes from 0 to the device's address range\r";

class LocalMemorySizeWave : public KernelTest, public ::testing::WithParamInterface<SizeWaveCase> {};

TEST_P(LocalMemorySizeWave, refusedBeforeAnyOpenCLCall) {
    const SizeWaveCase& c = GetParam();
    host.setString("src", "kernel void k(local int* scratch, global int* out) { }\n");
    if (c.type == wt::kText)
        makeWave("size", wt::kText, {1});
    else
        makeWaveWith("size", c.type, c.real, c.imaginary);
    makeWave("out", wt::kInt32, {4});
    makeWaveWith("flags", wt::kInt32, Values{0x10, 0});
    host.setOutputNumber("V_Flag", 77);

    EXPECT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={4,1,1} /MFLG=flags size, out"), c.result);
    EXPECT_EQ(printed(), c.printed);
    EXPECT_EQ(vFlag(), 77);
    EXPECT_EQ(cltest::totalCalls(), 0u);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(, LocalMemorySizeWave, ::testing::Values(
    // name, type, real, imaginary, result, printed
    SizeWaveCase{"two_points", wt::kFloat64, {256, 256}, {}, 1506, kNotOnePoint},
    SizeWaveCase{"complex", wt::kFloat64 | wt::kComplex, {256}, {0}, 1506, kNotOnePoint},
    SizeWaveCase{"no_points", wt::kFloat64, {}, {}, 1506, kNotOnePoint},
    SizeWaveCase{"negative", wt::kFloat64, {-1}, {}, 1506, kNotAByteCount},
    SizeWaveCase{"NaN", wt::kFloat64, {kNaN}, {}, 1506, kNotAByteCount},
    SizeWaveCase{"two_to_the_64", wt::kFloat64, {18446744073709551616.0}, {}, 1506, kNotAByteCount},
    SizeWaveCase{"infinite", wt::kFloat32, {std::numeric_limits<double>::infinity()}, {}, 1506, kNotAByteCount},
    SizeWaveCase{"text", wt::kText, {}, {}, 412, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ops
