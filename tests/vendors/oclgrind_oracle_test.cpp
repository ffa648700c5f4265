// The oracle itself: a kernel that reads past the end of its wave runs, and
// QuorCL reports success with the right results where the read stays inside,
// but Oclgrind names the bad read and the kernel's line.
#include "OclgrindDiagnostics.h"
#include "operations/KernelTest.h"

namespace ops {
namespace {

class OclgrindOracle : public KernelTest {};

TEST_F(OclgrindOracle, readPastTheWaveIsReportedWhileTheRunSucceeds) {
    host.setString("src",
                   "kernel void k(global float* w, global float* sum) {\n"
                   "  size_t i = get_global_id(0);\n"
                   "  float next = w[i + 1];\n"
                   "  sum[i] = w[i] + next;\n"
                   "}\n");
    makeWaveWith("w", wt::kFloat32, Values{1, 2, 3, 4});
    makeWave("sum", wt::kFloat32, {4});
    oclgrind::expectDiagnostic("Invalid read of size 4");
    // What the bad read gave is undefined, and so is the sum stored from it.
    oclgrind::expectDiagnostic("Uninitialized value written to global memory");

    ASSERT_EQ(quorCL("/KERN=\"k\" /SRCT=src /GSZE={4,1,1} w, sum"), 0) << printed();
    EXPECT_EQ(vFlag(), 0);
    const Values sum = values("sum");
    EXPECT_EQ(Values(sum.begin(), sum.begin() + 3), (Values{3, 5, 7}));

    const std::vector<std::string> diagnostics = oclgrind::diagnosticsIn(oclgrind::capturedErrorOutput());
    ASSERT_EQ(diagnostics.size(), 2u) << ::testing::PrintToString(diagnostics);
    const std::string& d = diagnostics[0];
    EXPECT_EQ(d.rfind("Invalid read of size 4 at global memory address ", 0), 0u) << d;
    EXPECT_NE(d.find("\tKernel: k\n"), std::string::npos) << d;
    EXPECT_NE(d.find("Global(3,0,0)"), std::string::npos) << "the work item reading index 4: " << d;
    EXPECT_NE(d.find("At line 3 "), std::string::npos) << d;
    EXPECT_NE(d.find("float next = w[i + 1];"), std::string::npos) << d;
    EXPECT_NE(diagnostics[1].find("At line 4 "), std::string::npos) << diagnostics[1];
}

TEST(OclgrindDiagnosticForm, onlyOclgrindsBlocksAreDiagnostics) {
    const std::string text =
        "1 error generated.\n"
        "\n"
        "Invalid read of size 4 at global memory address 0x1000000000010\n"
        "\tKernel: k\n"
        "\tEntity: Global(3,0,0) Local(3,0,0) Group(0,0,0)\n"
        "\t\n"
        "\n"
        "Oclgrind - OpenCL runtime error detected\n"
        "\tFunction: clCreateKernel\n"
        "\tError:    CL_INVALID_KERNEL_NAME\n"
        "\n"
        "a driver's remark\n"
        "\tindented, but naming no kernel\n";
    const std::vector<std::string> diagnostics = oclgrind::diagnosticsIn(text);
    ASSERT_EQ(diagnostics.size(), 2u) << ::testing::PrintToString(diagnostics);
    EXPECT_EQ(diagnostics[0],
              "Invalid read of size 4 at global memory address 0x1000000000010\n"
              "\tKernel: k\n\tEntity: Global(3,0,0) Local(3,0,0) Group(0,0,0)\n\t");
    EXPECT_EQ(diagnostics[1],
              "Oclgrind - OpenCL runtime error detected\n\tFunction: clCreateKernel\n"
              "\tError:    CL_INVALID_KERNEL_NAME");
}

}  // namespace
}  // namespace ops
