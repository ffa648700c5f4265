// The bounded store of kept objects by itself, with plain values: least
// recently used first out by cost, lookups by another key type, and every
// value it lets go handed back exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opencl/QuorCLKeptObjects.h"
#include "opencl/QuorCLProgramCache.h"
#include "opencl/QuorCLSettings.h"

namespace {

// Hashing through string_view gives a stored std::string and a string_view lookup of the same text
// the same hash, which finding a key by another type depends on.
struct TextHash {
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};
// Every key collides: the store must still tell the keys apart.
struct OneHash {
    std::size_t operator()(std::string_view) const { return 7; }
};

using Store = QuorCLKeptObjects<std::string, int, TextHash>;

// For results whose order is not part of what is tested, such as that of takeAll.
std::vector<int> Sorted(std::vector<int> values) {
    std::sort(values.begin(), values.end());
    return values;
}

TEST(KeptObjects, theLeastRecentlyUsedGoesFirstAndComesBack) {
    Store store(3);
    EXPECT_TRUE(store.put("a", 1, 1).empty());
    EXPECT_TRUE(store.put("b", 2, 1).empty());
    EXPECT_TRUE(store.put("c", 3, 1).empty());
    ASSERT_NE(store.find(std::string_view("a")), nullptr);  // b is now the oldest
    EXPECT_EQ(store.put("d", 4, 1), std::vector<int>{2});
    EXPECT_EQ(store.find(std::string_view("b")), nullptr);
    EXPECT_EQ(*store.find(std::string_view("a")), 1);
    // Three kept, at a cost of 3: the bound is reached.
    EXPECT_EQ(Sorted(store.takeAll()), (std::vector<int>{1, 3, 4}));
}

TEST(KeptObjects, costsAreSummedAgainstTheBound) {
    Store store(10);
    store.put("small", 1, 4);
    store.put("middle", 2, 5);
    // 7 more needs 6 freed: both earlier ones go, oldest first.
    EXPECT_EQ(store.put("large", 3, 7), (std::vector<int>{1, 2}));
    // More than the whole bound is never kept and comes straight back.
    EXPECT_EQ(store.put("huge", 4, 11), std::vector<int>{4});
    EXPECT_EQ(*store.find(std::string_view("large")), 3);
    // The costs held are 7: 3 more fit exactly.
    EXPECT_TRUE(store.put("rest", 5, 3).empty());
    EXPECT_EQ(store.put("one more", 6, 1), std::vector<int>{3});
}

TEST(KeptObjects, aBoundOfZeroKeepsNothing) {
    Store store(0);
    EXPECT_EQ(store.put("a", 1, 1), std::vector<int>{1});
    EXPECT_EQ(store.find(std::string_view("a")), nullptr);
    EXPECT_TRUE(store.takeAll().empty());
}

TEST(KeptObjects, takeAndTakeAllHandBackEveryValueOnce) {
    QuorCLKeptObjects<std::string, int, OneHash> store(8);
    for (int i = 0; i < 5; ++i) store.put("k" + std::to_string(i), i, 1);
    EXPECT_EQ(store.take(std::string_view("k2")), 2);
    EXPECT_EQ(store.take(std::string_view("k2")), std::nullopt);
    EXPECT_EQ(*store.find(std::string_view("k4")), 4);  // found among colliding keys
    EXPECT_EQ(Sorted(store.takeAll()), (std::vector<int>{0, 1, 3, 4}));
    EXPECT_TRUE(store.takeAll().empty());
    // Nothing is held any more: the whole bound is free again.
    EXPECT_TRUE(store.put("again", 9, 8).empty());
}

TEST(ProgramCacheKeys, aKeyIsThePairTheKindAndEveryByte) {
    const std::string text = "kernel void k(global int* a) { a[0] = 1; }";
    QuorCLKeptObjects<QuorCLProgramKey, int, QuorCLProgramKeyHash> store(8);
    store.put(QuorCLProgramKey{{0, 0}, false, text}, 1, 1);
    // Replaces the closing brace, keeping the length, so neither a length check nor a comparison
    // of the beginning can tell the two texts apart.
    const std::string changedLastByte = text.substr(0, text.size() - 1) + ")";
    struct Lookup {
        const char* what;
        // The lookup only views the text, so text and changedLastByte have to outlive the table.
        QuorCLProgramLookup key;
        bool found;
    };
    const Lookup lookups[] = {
        {"the same", {{0, 0}, false, text}, true},
        {"another device", {{0, 1}, false, text}, false},
        {"another platform", {{1, 0}, false, text}, false},
        {"as a binary", {{0, 0}, true, text}, false},
        {"the last byte changed", {{0, 0}, false, changedLastByte}, false},
        {"a prefix", {{0, 0}, false, std::string_view(text).substr(0, 10)}, false},
    };
    // Each row after the first differs from the stored key in a single part, so a miss can be
    // traced to that part.
    for (const Lookup& l : lookups) EXPECT_EQ(store.find(l.key) != nullptr, l.found) << l.what;
}

TEST(ProgramCacheKeys, aLongBinaryIsComparedInFullNotByItsHash) {
    std::string binary(100000, '\0');
    // The pattern runs 0, 7, 14 and so on, repeating after 251 bytes. It contains zero bytes, so a
    // key treated as a zero-terminated string would be cut short.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7 % 251);
    QuorCLKeptObjects<QuorCLProgramKey, int, QuorCLProgramKeyHash> store(8);
    store.put(QuorCLProgramKey{{0, 0}, true, binary}, 1, 1);
    // Every single byte changed in turn at a few places, the hash's own
    // samples among them or not: found only where nothing changed.
    for (const std::size_t at : {std::size_t{0}, std::size_t{3}, binary.size() / 2 + 1,
                                 binary.size() / 3, binary.size() - 1}) {
        // A fresh copy each time keeps the difference to one byte. The places are 0, 3, 50001,
        // 33333 and 99999.
        std::string changed = binary;
        changed[at] = static_cast<char>(changed[at] + 1);
        EXPECT_EQ(store.find(QuorCLProgramLookup{{0, 0}, true, changed}), nullptr) << at;
    }
    EXPECT_NE(store.find(QuorCLProgramLookup{{0, 0}, true, binary}), nullptr);
    // The copy lies at another address, so the hash must depend on the bytes alone.
    EXPECT_EQ(HashOfProgramBytes(binary), HashOfProgramBytes(std::string(binary)));
}

TEST(ProgramCacheKeys, theBoundIsAWholeNumberOrTheDefault) {
    struct Case {
        const char* value;
        std::size_t bound;
    };
    // "0" is a bound of its own and must not fall back to the default. "12x" and " 3" would pass a
    // plain strtol, so the whole text has to be digits.
    const Case cases[] = {
        {nullptr, kDefaultProgramCacheBound}, {"", kDefaultProgramCacheBound},
        {"0", 0},  {"1", 1},  {"64", 64},
        {"-1", kDefaultProgramCacheBound},    {"12x", kDefaultProgramCacheBound},
        {" 3", kDefaultProgramCacheBound},    {"two", kDefaultProgramCacheBound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramCacheBoundFrom(c.value), c.bound) << (c.value ? c.value : "(none)");
}

// Every setting's number (the program cache's bound, the buffer pool's) is
// read by one rule: decimal digits alone, within the size type.
TEST(ProgramCacheKeys, aSettingIsDigitsAloneWithinTheSizeType) {
    constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
    const std::string most = std::to_string(kMost);
    const std::string beyond = sizeof(std::size_t) < sizeof(unsigned long long)
                                   ? std::to_string(static_cast<unsigned long long>(kMost) + 1)
                                   : std::string("18446744073709551616");
    struct Case {
        std::string text;
        std::optional<std::size_t> number;
    };
    const Case cases[] = {
        {"0", 0},           {"16777216", 16777216}, {most, kMost},
        {beyond, std::nullopt}, {"99999999999999999999999", std::nullopt},
        {"+3", std::nullopt},   {" 3", std::nullopt},   {"3 ", std::nullopt},
        {"-0", std::nullopt},   {"0x10", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SizeFromSetting(c.text.c_str()), c.number) << c.text;
    EXPECT_EQ(SizeFromSetting(nullptr), std::nullopt);
}

}  // namespace
