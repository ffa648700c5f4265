// The text helpers on the stand-in host's memory manager: reading a text
// handle into a string and making a text handle from a string, with the
// memory manager's faults.
#include <gtest/gtest.h>
#include <quorhost/HostServices.h>

#include <cstring>
#include <new>

#include "opencl/QuorCLOutcomeExceptions.h"
#include "operations/QuorCLStringHelpers.h"

namespace ops {
namespace {

// Builds the input without the helper under test and copies zero bytes as they are. The caller
// owns the handle and must check it for null.
Handle MakeTextHandle(const std::string& bytes) {
    Handle h = NewHandle(static_cast<QIndex>(bytes.size()));
    if (h != nullptr && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// The length comes from the handle's size and not from a terminator, so zero bytes inside are
// kept. The handle must not be null.
std::string HandleBytes(Handle h) {
    return std::string(*h, static_cast<std::size_t>(GetHandleSize(h)));
}

// Each test starts with no fault armed and a count of the live handles, and ends by comparing
// against that count, so a leak shows in the test that caused it.
class TextHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        quorhost::memory::clearFaults();
        handlesBefore = quorhost::memory::liveHandles();
    }
    // A fault that was armed but never met must not reach the next test.
    void TearDown() override { quorhost::memory::clearFaults(); }

    // Call this after the test has disposed of its own handles. It compares with the count from
    // SetUp and not with zero, and also fails if any bad disposal was recorded.
    void expectNoHandleLeft() const {
        EXPECT_EQ(quorhost::memory::liveHandles(), handlesBefore);
        EXPECT_EQ(quorhost::memory::badDisposals(), 0);
    }

    long handlesBefore = 0;
};

// ---- Reading a text handle --------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::string handleBytes;
    std::string read;
};
// Test names carry the case, not its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadTextHandle : public TextHelpers, public ::testing::WithParamInterface<ReadCase> {};

// Reading must not take over the handle: it is still live with the same bytes afterwards, and the
// test itself disposes of it.
TEST_P(ReadTextHandle, givesTheBytesBeforeTheFirstZeroAndLeavesTheHandleAlone) {
    Handle h = MakeTextHandle(GetParam().handleBytes);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetStdStringFromHandle(h), GetParam().read);
    ASSERT_TRUE(quorhost::memory::isHandle(h));
    EXPECT_EQ(HandleBytes(h), GetParam().handleBytes);
    DisposeHandle(h);
    expectNoHandleLeft();
}

// Texts with a zero byte are built with an explicit length. Given the literal alone, std::string
// would stop at the zero and the case would hold no zero byte at all.
INSTANTIATE_TEST_SUITE_P(Texts, ReadTextHandle, ::testing::Values(
    // name, handleBytes, read
    ReadCase{"empty", "", ""},
    ReadCase{"plain", "abc", "abc"},
    ReadCase{"zeroByteInside", std::string("abc\0def", 7), "abc"},
    ReadCase{"zeroByteFirst", std::string("\0abc", 4), ""},
    ReadCase{"lineEndsAndHighBytes", "a\rb\nc\r\n\xff\x80\xC3\xA9 ", "a\rb\nc\r\n\xff\x80\xC3\xA9 "},
    ReadCase{"long", std::string(100000, 'x'), std::string(100000, 'x')}));

// This is the same code that the failure table expects for a null /SRCT, /KERN or /DTYP text.
TEST_F(TextHelpers, readingANullHandleThrows185) {
    try {
        GetStdStringFromHandle(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const QuorCLHostResult& result) {
        EXPECT_EQ(result.code, 185);
    }
    expectNoHandleLeft();
}

// ---- Making a text handle --------------------------------------------------------------

struct PutCase {
    const char* name;
    std::string text;
    std::string handleBytes;
};
void PrintTo(const PutCase& c, std::ostream* os) { *os << c.name; }

class PutTextInHandle : public TextHelpers, public ::testing::WithParamInterface<PutCase> {};

// The handle's size is the only record of the length: "ab", a zero byte and "cd" give a handle of
// exactly 2 bytes. The caller owns the handle and disposes of it.
TEST_P(PutTextInHandle, holdsTheTextBeforeItsFirstZeroWithoutATerminator) {
    Handle h = PutStdStringInHandle(GetParam().text);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(quorhost::memory::isHandle(h));
    EXPECT_EQ(GetHandleSize(h), static_cast<QIndex>(GetParam().handleBytes.size()));
    EXPECT_EQ(HandleBytes(h), GetParam().handleBytes);
    DisposeHandle(h);
    expectNoHandleLeft();
}

INSTANTIATE_TEST_SUITE_P(Texts, PutTextInHandle, ::testing::Values(
    // name, text, handleBytes
    PutCase{"empty", "", ""},
    PutCase{"plain", "abc", "abc"},
    PutCase{"zeroByteInside", std::string("ab\0cd", 5), "ab"},
    PutCase{"zeroByteFirst", std::string("\0ab", 3), ""},
    PutCase{"lineEndsAndHighBytes", "x\r\ny\xff", "x\r\ny\xff"}));

TEST_F(TextHelpers, refusedResizeThrows1AndDisposesOfTheNewHandle) {
    // The first resize is refused when the helper already holds a new handle, so it has to dispose
    // of that handle before it throws.
    quorhost::memory::failNthResize(1);
    try {
        PutStdStringInHandle("abc");
        ADD_FAILURE() << "no exception";
    } catch (const QuorCLHostResult& result) {
        EXPECT_EQ(result.code, 1);
    }
    expectNoHandleLeft();
}

// Running out of memory for the handle itself gives std::bad_alloc and not QuorCLHostResult, so a
// caller has to expect both types.
TEST_F(TextHelpers, refusedAllocationThrowsBadAlloc) {
    quorhost::memory::failNthAllocation(1);
    EXPECT_THROW(PutStdStringInHandle("abc"), std::bad_alloc);
    expectNoHandleLeft();
}

// What one helper writes the other reads back.
TEST_F(TextHelpers, textMadeIntoAHandleReadsBackUnchanged) {
    // The text mixes \r\n and \n to show that neither helper converts line ends. It has no zero
    // byte, which would cut it short.
    const std::string text = "kernel void f(global float* a) {\r\n a[0] = 1; }\n";
    Handle h = PutStdStringInHandle(text);
    EXPECT_EQ(GetStdStringFromHandle(h), text);
    DisposeHandle(h);
    expectNoHandleLeft();
}

}  // namespace
}  // namespace ops
