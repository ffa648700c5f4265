// How QuorCL turns its numbers into indices and sizes (round half up, after the
// sign check), what reaches clEnqueueNDRangeKernel, and what V_Flag holds
// across calls.
#include "KernelTest.h"
#include "QuorCLRecord.h"

#include <cstdint>
#include <cstdio>
#include <limits>

namespace ops {
namespace {

// Each work item writes only the element at its own global id in dimension 0, so the run of ones
// in m shows how many items that dimension got.
const char kMarker[] = "kernel void mark(global int* m) { m[get_global_id(0)] = 1; }\n";

class Parameters : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        host.setString("src", kMarker);
        // The tests count on m starting as zeros, and 128 elements cover the largest first
        // dimension that is launched here.
        makeWave("m", wt::kInt32, {128});
    }
    int mark(const std::string& flags) { return quorCL("/KERN=\"mark\" /SRCT=src " + flags + " m"); }
};

TEST_F(Parameters, platformIndexRoundsHalfUp) {
    // The machine's platforms listed twice: index 1 is a second context, and
    // the list ends before index 2 * count.
    cltest::repeatPlatformList(2);
    const std::size_t listed = 2 * cltest::realPlatforms().size();
    ASSERT_EQ(mark("/PLTM=0.49 /GSZE={1,1,1}"), 0) << printed();
    EXPECT_EQ(cltest::callCount("clCreateContext"), 1u);
    ASSERT_EQ(mark("/PLTM=0 /GSZE={1,1,1}"), 0);
    EXPECT_EQ(cltest::callCount("clCreateContext"), 1u);
    ASSERT_EQ(mark("/PLTM=0.5 /GSZE={1,1,1}"), 0) << printed();
    EXPECT_EQ(cltest::callCount("clCreateContext"), 2u);
    ASSERT_EQ(mark("/PLTM=1.49 /GSZE={1,1,1}"), 0);
    EXPECT_EQ(cltest::callCount("clCreateContext"), 2u);
    EXPECT_EQ(mark("/PLTM=" + std::to_string(listed - 1) + ".5 /GSZE={1,1,1}"), 1506);
    EXPECT_EQ(mark("/PLTM=-0.1 /GSZE={1,1,1}"), 51);
    EXPECT_EQ(printed(), "There is no OpenCL platform " + std::to_string(listed) +
                             ": /PLTM counts from 0, and this machine has " + std::to_string(listed) +
                             " platforms (QuorCLInfo lists them)\r");
}

TEST_F(Parameters, deviceIndexRoundsHalfUp) {
    ASSERT_EQ(mark("/DEV=0.49 /GSZE={1,1,1}"), 0) << printed();
    // 0.5 rounds to device 1, so this expects platform 0 to have a single device; -1 is
    // CL_DEVICE_NOT_FOUND.
    EXPECT_EQ(mark("/DEV=0.5 /GSZE={1,1,1}"), 10002);
    EXPECT_EQ(printed(), "OpenCL error code -1\r");
    EXPECT_EQ(vFlag(), -1);
    EXPECT_EQ(mark("/DEV=-0.1 /GSZE={1,1,1}"), 51);
}

TEST_F(Parameters, globalSizeOf100Point5RunsOneHundredAndOneItems) {
    ASSERT_EQ(mark("/GSZE={100.5,1,1}"), 0) << printed();
    // 100.5 rounds to 101, so elements 0 to 100 are set and 101 to 127 keep their zeros.
    Values expected(128, 0);
    for (int i = 0; i < 101; ++i) expected[i] = 1;
    EXPECT_EQ(values("m"), expected);

    ASSERT_EQ(mark("/GSZE={100.49,0.5,1.2}"), 0) << printed();
    // The log holds both launches of this test: entry 0 is from 100.5, entry 1 from
    // {100.49,0.5,1.2}, which rounds to {100,1,1}.
    const auto launches = cltest::callLog("clEnqueueNDRangeKernel");
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].fields.at("work_dim"), 3);
    EXPECT_EQ(launches[0].fields.at("global_offset_null"), 1);
    EXPECT_EQ(launches[0].fields.at("global0"), 101);
    EXPECT_EQ(launches[0].fields.at("global1"), 1);
    EXPECT_EQ(launches[0].fields.at("global2"), 1);
    EXPECT_EQ(launches[1].fields.at("global0"), 100);
    EXPECT_EQ(launches[1].fields.at("global1"), 1);
    EXPECT_EQ(launches[1].fields.at("global2"), 1);
}

TEST_F(Parameters, workGroupSizeIsPassedExactlyOrNotAtAll) {
    ASSERT_EQ(mark("/GSZE={128,1,1}"), 0) << printed();
    // The group rounds to {8,1,2}, which divides {16,4,2} evenly in each dimension, as a launch
    // with an explicit group size may require.
    ASSERT_EQ(mark("/GSZE={16,4,2} /WGRP={7.5,1.49,2}"), 0) << printed();
    const auto launches = cltest::callLog("clEnqueueNDRangeKernel");
    ASSERT_EQ(launches.size(), 2u);
    // Without /WGRP a null pointer is passed, which leaves the choice of group size to the OpenCL
    // implementation.
    EXPECT_EQ(launches[0].fields.at("local_null"), 1);
    EXPECT_EQ(launches[1].fields.at("local_null"), 0);
    EXPECT_EQ(launches[1].fields.at("local0"), 8);
    EXPECT_EQ(launches[1].fields.at("local1"), 1);
    EXPECT_EQ(launches[1].fields.at("local2"), 2);
    EXPECT_EQ(launches[1].fields.at("num_events"), 0);
    EXPECT_EQ(launches[1].fields.at("event_null"), 1);
}

TEST_F(Parameters, globalSizeBeyondTheSizeTypeIsNeverLaunched) {
    // Saturated instead, it would start 2^64 - 1 work items: PoCL does not refuse them.
    const std::pair<double, const char*> sizes[] = {
        {1e300, "1e+300"}, {18446744073709551616.0, "1.84467e+19"}, {std::numeric_limits<double>::quiet_NaN(), "NaN"}};
    for (const auto& [huge, given] : sizes) {
        host.clearHistory();
        QuorCLRecord record(host);
        record.sourceText(kMarker).kernelName("mark").globalSize(1, huge, 1).dataWaves({wave("m")});
        EXPECT_EQ(record.run(), 10002) << huge;
        EXPECT_EQ(vFlag(), CL_INVALID_GLOBAL_WORK_SIZE) << huge;
        EXPECT_EQ(printed(), "OpenCL error code -63\rThe global size {1, " + std::string(given) +
                                 ", 1} is beyond this machine's address width: each size must be below 2^" +
                                 std::to_string(std::numeric_limits<std::size_t>::digits) + "\r")
            << huge;
    }
    EXPECT_EQ(cltest::totalCalls(), 0u);
    EXPECT_EQ(values("m"), Values(128, 0));
}

TEST_F(Parameters, successSetsVFlagToZeroAfterAnEarlierError) {
    // The source builds but has no kernel called nosuch, hence -46, CL_INVALID_KERNEL_NAME.
    EXPECT_EQ(quorCL("/KERN=\"nosuch\" /SRCT=src /GSZE={1,1,1} m"), 10002);
    EXPECT_EQ(vFlag(), -46);
    // A check failure leaves it as it was.
    EXPECT_EQ(mark("/GSZE={-1,1,1}"), 51);
    EXPECT_EQ(vFlag(), -46);
    ASSERT_EQ(mark("/GSZE={1,1,1}"), 0);
    EXPECT_EQ(vFlag(), 0);
}

TEST_F(Parameters, quietFromTheCommandLine) {
    host.setNumber("notANumber", std::numeric_limits<double>::quiet_NaN());
    const struct {
        const char* flag;
        int result;
    } cases[] = {{"", 10002}, {"/Z", 0}, {"/Z=0", 10002}, {"/Z=1", 0}, {"/Z=-3", 0}, {"/Z=notANumber", 0}};
    for (const auto& c : cases) {
        host.clearHistory();
        host.setOutputNumber("V_Flag", 99);
        EXPECT_EQ(quorCL(std::string("/KERN=\"nosuch\" /SRCT=src /GSZE={1,1,1} ") + c.flag + " m"), c.result)
            << c.flag;
        EXPECT_EQ(printed(), "OpenCL error code -46\rThe program has no kernel \"nosuch\"; its kernel: mark\r")
            << c.flag;
        EXPECT_EQ(vFlag(), -46) << c.flag;
    }
}

TEST_F(Parameters, realBuildLogIsPrintedWithCarriageReturns) {
    host.setString("bad", "kernel void k(global int* m) {\n  m[0] = undeclared_name;\n}\n");
    EXPECT_EQ(quorCL("/KERN=\"k\" /SRCT=bad /GSZE={1,1,1} m"), 10002);
    EXPECT_EQ(vFlag(), -11);
    const std::string text = printed();
    const std::string tail = "OpenCL error code -11\r";
    // Strictly longer than the tail, so some log text must come before the error line.
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The wording of the log is the compiler's own, so only the identifier from the source is
    // looked for.
    EXPECT_NE(text.find("undeclared_name"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(cltest::callCount("clCreateKernel"), 0u);
}

}  // namespace
}  // namespace ops
