// The memory manager the host exports: handles that move, counts, and armed faults.
#include <quorhost/HostServices.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace quorhost::test {
namespace {

// Exercises handles and pointers through the exported calls, with the functions in namespace
// memory to count live blocks and arm failures. A test notes the counts or the block address
// first, makes its calls, then compares. Counts and armed faults are not tied to one test, so
// counts are checked against a starting value and the fixture disarms faults after each test, even
// one that an ASSERT ended early. The clock test needs no fixture.
class Memory : public ::testing::Test {
protected:
    void TearDown() override { memory::clearFaults(); }
};

TEST_F(Memory, ResizeMovesTheBlockAndKeepsItsBytes) {
    Handle h = NewHandle(4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MemError(), 0);
    std::memcpy(*h, "abcd", 4);
    // Traced from the four bytes "abcd": growing to 8 keeps them, 2 leaves "ab", the second 2
    // changes nothing in length yet must still move the block, and 5 adds bytes of no promised
    // value. That is why two bytes are compared after the loop. The handle h stays the same
    // throughout while *h changes, so code that keeps *h across a resize is caught.
    for (QIndex size : {QIndex(8), QIndex(2), QIndex(2), QIndex(5)}) {
        char* before = *h;
        SetHandleSize(h, size);
        EXPECT_EQ(MemError(), 0);
        EXPECT_NE(*h, before) << "resize to " << size << " left the block in place";
        EXPECT_EQ(GetHandleSize(h), size);
    }
    EXPECT_EQ(std::memcmp(*h, "ab", 2), 0) << "shrinking and growing lost the bytes that stayed";
    // Size zero is a valid size and no disposal: the handle still answers and still has to be
    // disposed.
    SetHandleSize(h, 0);
    EXPECT_EQ(GetHandleSize(h), 0);
    EXPECT_EQ(MemError(), 0);
    DisposeHandle(h);
}

TEST_F(Memory, CountsLiveHandlesAndPointers) {
    long handles = memory::liveHandles(), ptrs = memory::livePtrs();
    Handle h = NewHandle(0);
    Ptr p = NewPtr(16);
    EXPECT_EQ(memory::liveHandles(), handles + 1);
    EXPECT_EQ(memory::livePtrs(), ptrs + 1);
    EXPECT_TRUE(memory::isHandle(h));
    DisposeHandle(h);
    DisposePtr(p);
    EXPECT_FALSE(memory::isHandle(h));
    EXPECT_EQ(memory::liveHandles(), handles);
    EXPECT_EQ(memory::livePtrs(), ptrs);
}

TEST_F(Memory, ForeignAndRepeatedDisposalsAreCountedNotFreed) {
    long bad = memory::badDisposals();
    Handle h = NewHandle(1);
    DisposeHandle(h);
    DisposeHandle(h);
    EXPECT_EQ(MemError(), kMemWZErr);
    char* local = nullptr;
    DisposeHandle(&local);
    DisposePtr(reinterpret_cast<Ptr>(&local));
    DisposeHandle(nullptr);
    DisposePtr(nullptr);
    // The three are the second disposal of h, the address of a local as a handle, and the same
    // address as a pointer. The two null disposals add nothing.
    EXPECT_EQ(memory::badDisposals(), bad + 3);
}

TEST_F(Memory, NullAndUnknownHandlesReportTheirError) {
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    EXPECT_EQ(MemError(), kNilHandleErr);
    SetHandleSize(nullptr, 4);
    EXPECT_EQ(MemError(), kNilHandleErr);
    // &local is a non-null address that NewHandle never returned, so it gives a different error
    // from null.
    char* local = nullptr;
    EXPECT_EQ(GetHandleSize(&local), 0);
    EXPECT_EQ(MemError(), kMemWZErr);
    EXPECT_EQ(NewHandle(-1), nullptr);
    EXPECT_EQ(MemError(), kMemFullErr);
}

// Each row: how the fault is armed, and which of three calls in a row fail.
struct FaultCase {
    const char* name;
    void (*arm)();
    bool fails[3];
};

// The calls: NewHandle, NewHandle, NewPtr.
const FaultCase kAllocationFaults[] = {
    // name, arm, fails
    {"none", [] {}, {false, false, false}},
    {"first allocation", [] { memory::failNthAllocation(1); }, {true, false, false}},
    {"third allocation", [] { memory::failNthAllocation(3); }, {false, false, true}},
    {"every resize", [] { memory::failEveryResize(true); }, {false, false, false}},
};

// Handles and pointers share one count that starts when the fault is armed: with n = 3, two
// NewHandle calls pass and NewPtr fails. The last row shows that a resize fault leaves allocation
// alone.
TEST_F(Memory, AllocationFaultsFailTheChosenCall) {
    for (const auto& c : kAllocationFaults) {
        SCOPED_TRACE(c.name);
        memory::clearFaults();
        long handles = memory::liveHandles(), ptrs = memory::livePtrs();
        c.arm();
        Handle a = NewHandle(8);
        EXPECT_EQ(a == nullptr, c.fails[0]);
        EXPECT_EQ(MemError(), c.fails[0] ? kMemFullErr : 0);
        Handle b = NewHandle(8);
        EXPECT_EQ(b == nullptr, c.fails[1]);
        Ptr p = NewPtr(8);
        EXPECT_EQ(p == nullptr, c.fails[2]);
        EXPECT_EQ(MemError(), c.fails[2] ? kMemFullErr : 0);
        // In the rows with a fault one of these three is null, so the cleanup relies on null
        // disposal doing nothing.
        DisposeHandle(a);
        DisposeHandle(b);
        DisposePtr(p);
        EXPECT_EQ(memory::liveHandles(), handles);
        EXPECT_EQ(memory::livePtrs(), ptrs);
    }
}

// The calls: three SetHandleSize of one handle.
const FaultCase kResizeFaults[] = {
    // name, arm, fails
    {"none", [] {}, {false, false, false}},
    {"second resize", [] { memory::failNthResize(2); }, {false, true, false}},
    {"every resize", [] { memory::failEveryResize(true); }, {true, true, true}},
    {"first allocation", [] { memory::failNthAllocation(1); }, {false, false, false}},
};

TEST_F(Memory, ResizeFaultsFailTheChosenCallAndLeaveTheBlock) {
    for (const auto& c : kResizeFaults) {
        SCOPED_TRACE(c.name);
        memory::clearFaults();
        Handle h = NewHandle(4);
        std::memcpy(*h, "wxyz", 4);
        // Armed after NewHandle, so that call cannot use up the fault. In the "first allocation"
        // row the fault is therefore still pending during the resizes, which shows that
        // SetHandleSize does not count as an allocation.
        c.arm();
        for (int i = 0; i < 3; ++i) {
            char* block = *h;
            QIndex size = GetHandleSize(h);
            // The size asked for differs each time. In the "second resize" row the handle goes to
            // 16, stays at 16 when 17 is refused, then reaches 18.
            SetHandleSize(h, 16 + i);
            EXPECT_EQ(MemError(), c.fails[i] ? kMemFullErr : 0) << "resize " << i;
            if (c.fails[i]) {
                EXPECT_EQ(*h, block) << "a refused resize moved the block";
                EXPECT_EQ(GetHandleSize(h), size);
            }
        }
        EXPECT_EQ(std::memcmp(*h, "wxyz", 4), 0);
        memory::clearFaults();
        DisposeHandle(h);
    }
}

TEST_F(Memory, MemErrorBelongsToTheCallingThread) {
    SetHandleSize(nullptr, 1);
    ASSERT_EQ(MemError(), kNilHandleErr);
    // Starts at a value that is no success code, so a 0 afterwards proves that the thread stored
    // its own MemError. join comes before the read.
    int other = -1;
    std::thread([&] {
        Handle h = NewHandle(1);
        other = MemError();
        DisposeHandle(h);
    }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(MemError(), kNilHandleErr);
}

TEST(Clock, TicksCanBeSetAndReleased) {
    clock::setTickCount(3600);
    EXPECT_EQ(TickCount(), 3600u);
    // This value lies 16 ticks below the 32-bit wrap and would be negative as a signed number.
    clock::setTickCount(0xFFFFFFF0u);
    EXPECT_EQ(TickCount(), 0xFFFFFFF0u);
    clock::releaseTickCount();
    uint32_t a = TickCount();
    // Two reads may fall in the same tick, hence "at least" and not "greater".
    EXPECT_GE(TickCount(), a);
}

}  // namespace
}  // namespace quorhost::test
