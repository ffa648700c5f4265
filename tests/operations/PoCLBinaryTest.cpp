#include "PoCLBinaryTest.h"

#include <cstdint>
#include <cstring>

namespace ops {

void PoCLBinaryTest::SetUp() {
    KernelTest::SetUp();
    host.setString("src", "kernel void k(global int* a) { a[get_global_id(0)] += 1; }\n");
    ASSERT_EQ(run("QuorCLCompile /DEST=whole src"), 0) << printed();
    const auto* data = static_cast<const unsigned char*>(waveData("whole"));
    binary.assign(data, data + host.waveInfo(wave("whole")).points);
    if (binary.size() < 8 || std::memcmp(binary.data(), "poclbin", 8) != 0)
        GTEST_SKIP() << "platform 0 does not make PoCL binaries";
    const std::uint64_t version = ReadLittleEndian(binary, 16, 4);
    ASSERT_TRUE(version >= 9 && version <= 11) << "a PoCL binary format of version " << version;
    ASSERT_EQ(ReadLittleEndian(binary, 32, 4), 1u) << "one root entry";
    makeWaveWith("a", wt::kInt32, Values{1, 2, 3, 4});
    cltest::reset();
    host.clearHistory();
}

void PoCLBinaryTest::makeBinaryWave(const std::string& name, const Bytes& bytes) {
    makeWave(name, wt::kInt8, {static_cast<QIndex>(bytes.size())});
    if (!bytes.empty()) std::memcpy(waveData(name), bytes.data(), bytes.size());
}

void PoCLBinaryTest::expectRefusedBeforePoCLSeesIt() {
    EXPECT_EQ(printed(), "OpenCL error code -42\r");
    EXPECT_EQ(vFlag(), -42);
    EXPECT_EQ(cltest::callCount("clCreateProgramWithBinary"), 0u);
    EXPECT_EQ(values("a"), (Values{1, 2, 3, 4}));
    EXPECT_EQ(cltest::liveObjects().programs, 0);
}

void PoCLBinaryTest::expectTheWholeOneRuns(const Values& before) {
    host.clearHistory();
    makeBinaryWave("whole", binary);
    ASSERT_EQ(quorCL("/KERN=\"k\" /SRCB=whole /GSZE={4,1,1} a"), 0) << printed();
    Values after = before;
    for (double& v : after) v += 1;
    EXPECT_EQ(values("a"), after);
}

}  // namespace ops
