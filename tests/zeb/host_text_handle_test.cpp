// The text-handle routines on handles of the stand-in host's memory manager:
// a handle holds its text without a terminating zero byte.
#include <gtest/gtest.h>
#include <quorhost/HostServices.h>

#include <cstring>
#include <string>

#include "zeb/ZEBSupport.h"

namespace {

// The handle gets exactly text.size() bytes, so no zero byte follows the text, and an empty text
// gives a handle of size 0. A failed allocation comes back as null, which callers check before
// use; they also dispose of the handle.
Handle HandleHolding(const std::string& text) {
    Handle h = NewHandle(static_cast<QIndex>(text.size()));
    if (h != nullptr) std::memcpy(*h, text.data(), text.size());
    return h;
}

// The length must come from the handle's size, since no zero byte marks the end. h must not be
// null.
std::string Contents(Handle h) { return std::string(*h, static_cast<std::size_t>(GetHandleSize(h))); }

class TextHandles : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so an armed resize fault can't reach the next test.
    void TearDown() override { quorhost::memory::clearFaults(); }
};

}  // namespace

TEST_F(TextHandles, getCStringCutsAtMaxCharsAndTerminates) {
    struct Case {
        const char* held;
        int maxChars;
        const char* expected;
        int code;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc", 2006},
        {"ab", 3, "ab", 0},
        {"abc", 3, "abc", 0},
        {"", 3, "", 0},
        {"abcdef", 0, "", 2006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.held + "\" into " + std::to_string(c.maxChars));
        Handle h = HandleHolding(c.held);
        ASSERT_NE(h, nullptr);
        char buffer[16];
        // With every byte set to 'x', a byte the call never wrote can be told from a written one.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(GetCStringFromHandle(h, buffer, c.maxChars), c.code);
        EXPECT_STREQ(buffer, c.expected);
        // Text and terminator fill at most indexes 0 to maxChars, so for 3 the first byte that
        // must survive is buffer[4].
        EXPECT_EQ(buffer[c.maxChars + 1], 'x') << "wrote past maxChars + 1 bytes";
        EXPECT_EQ(Contents(h), c.held);
        DisposeHandle(h);
    }
}

TEST_F(TextHandles, getCStringFromNullHandleGivesEmptyTextAnd185) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetCStringFromHandle(nullptr, buffer, 3), 185);
    EXPECT_EQ(buffer[0], '\0');
}

TEST_F(TextHandles, putCStringSizesTheHandleToTheText) {
    // The two starting texts make the handle grow in one case and shrink in others, down to size
    // 0.
    for (const char* start : {"", "a much longer text than the new one"}) {
        for (const char* text : {"abc", ""}) {
            SCOPED_TRACE(std::string("\"") + text + "\" over \"" + start + "\"");
            Handle h = HandleHolding(start);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(PutCStringInHandle(text, h), 0);
            EXPECT_EQ(GetHandleSize(h), static_cast<QIndex>(std::strlen(text)));
            EXPECT_EQ(Contents(h), text);
            DisposeHandle(h);
        }
    }
}

TEST_F(TextHandles, putCStringIntoNullHandleGives185) {
    EXPECT_EQ(PutCStringInHandle("abc", nullptr), 185);
}

TEST_F(TextHandles, putCStringGives1WhenTheHandleCannotBeResized) {
    Handle h = HandleHolding("old");
    ASSERT_NE(h, nullptr);
    // Armed only after the handle exists, so the first resize to fail is the one inside
    // PutCStringInHandle.
    quorhost::memory::failNthResize(1);
    EXPECT_EQ(PutCStringInHandle("abcdef", h), 1);
    // Contents also goes by the handle's size, so this checks that both the old bytes and the old
    // length of 3 survive.
    EXPECT_EQ(Contents(h), "old");
    DisposeHandle(h);
}
