// The PoCL binary of an add-one kernel that QuorCLCompile makes on platform 0
// (on a platform that is not PoCL the binary carries no PoCL mark, and the
// case is skipped), a wave a of {1, 2, 3, 4}, and what a run of a binary
// refused before PoCL sees it, and of the whole binary after, leave.
#pragma once

#include "KernelTest.h"
#include "PoCLBinaryParts.h"

namespace ops {

class PoCLBinaryTest : public KernelTest {
protected:
    void SetUp() override;

    void makeBinaryWave(const std::string& name, const Bytes& bytes);
    void expectRefusedBeforePoCLSeesIt();
    // The whole binary runs, on the same pair, after; a holds `before` plus 1.
    void expectTheWholeOneRuns(const Values& before);

    Bytes binary;
};

}  // namespace ops
