// A text handle too long for the host's 32-bit text services is refused with
// 2006 before anything is allocated or copied. The memory manager here only
// reports the size; the handle holds a few bytes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>

#include "FakeHostMemory.h"
#include "opencl/QuorCLOutcomeExceptions.h"
#include "operations/QuorCLStringHelpers.h"

namespace ops {
namespace {

class HandleSize : public ::testing::Test {
protected:
    void SetUp() override {
        handle = NewHandle(4);
        ASSERT_NE(handle, nullptr);
        std::memcpy(*handle, "abcd", 4);
    }
    void TearDown() override { DisposeHandle(handle); }

    Handle handle = nullptr;
};

TEST_F(HandleSize, fakeMemoryReadsBackAnOrdinaryHandle) {
    EXPECT_EQ(GetStdStringFromHandle(handle), "abcd");
}

class TooLongHandle : public HandleSize, public ::testing::WithParamInterface<long long> {};

TEST_P(TooLongHandle, isRefusedWith2006BeforeAnyAllocation) {
    if (GetParam() > std::numeric_limits<QIndex>::max()) GTEST_SKIP() << "not a size on this build";
    fakehost::reportHandleSize(handle, static_cast<QIndex>(GetParam()));
    const long handlesBefore = fakehost::liveHandles();
    fakehost::resetLargestAllocation();
    try {
        const std::string text = GetStdStringFromHandle(handle);
        ADD_FAILURE() << "read " << text.size() << " bytes";
    } catch (const QuorCLHostResult& result) {
        EXPECT_EQ(result.code, 2006);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "threw " << e.what() << " instead of 2006";
    }
    EXPECT_LT(fakehost::largestAllocation(), std::size_t{1} << 20);
    EXPECT_EQ(fakehost::liveHandles(), handlesBefore);
    EXPECT_EQ(std::memcmp(*handle, "abcd", 4), 0);
}

// 2^31 - 1 and up; 2^32 + 3 would pass for 3 bytes if the size were cut to 32 bits.
INSTANTIATE_TEST_SUITE_P(Sizes, TooLongHandle,
                         ::testing::Values(2147483647LL, 2147483648LL, 4294967295LL, 4294967299LL,
                                           LLONG_MAX));

}  // namespace
}  // namespace ops
