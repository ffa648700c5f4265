// ConvertData between the representations of wave data, in place and between
// buffers. Values are written and read back by the test's own code, one
// representation at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "zeb/ZEBNumericConversion.h"

namespace {

// bytes and format go to ConvertData unchanged and also make up the switch key in Store and Load,
// so a new row in the table below needs a matching case in both switches.
struct Representation {
    const char* name;
    int bytes;
    int format;  // 1 signed, 2 unsigned, 3 float
};

// Tests compare the addresses of these rows to skip pairing one with itself, so loops over the
// table have to bind by reference; copies would never compare equal.
const Representation kRepresentations[] = {
    // name, bytes, format
    {"int8", 1, 1},  {"uint8", 1, 2},  {"int16", 2, 1},   {"uint16", 2, 2},
    {"int32", 4, 1}, {"uint32", 4, 2}, {"float32", 4, 3}, {"float64", 8, 3},
};

// i counts values of type T, not bytes. The cast from double to an integer type is undefined when
// v is out of range, so callers pass only values T can hold. memcpy avoids any demand on the
// alignment of the buffer.
template <typename T>
void Put(std::vector<unsigned char>& buffer, std::size_t i, double v) {
    const T t = static_cast<T>(v);
    std::memcpy(buffer.data() + i * sizeof(T), &t, sizeof t);
}

// Each type used here, up to 32-bit integers and float, widens to double without loss, which is
// why the tests can compare with exact equality.
template <typename T>
double Get(const std::vector<unsigned char>& buffer, std::size_t i) {
    T t;
    std::memcpy(&t, buffer.data() + i * sizeof(T), sizeof t);
    return static_cast<double>(t);
}

// Stores value i of a buffer in a representation (the value must be exact in it).
void Store(const Representation& r, std::vector<unsigned char>& b, std::size_t i, double v) {
    // The key puts the format in the high hex digit and the width in the low one: uint16 is 2 * 16
    // + 2 = 0x22, float64 is 3 * 16 + 8 = 0x38.
    switch (r.format * 16 + r.bytes) {
        case 0x11: return Put<int8_t>(b, i, v);
        case 0x21: return Put<uint8_t>(b, i, v);
        case 0x12: return Put<int16_t>(b, i, v);
        case 0x22: return Put<uint16_t>(b, i, v);
        case 0x14: return Put<int32_t>(b, i, v);
        case 0x24: return Put<uint32_t>(b, i, v);
        case 0x34: return Put<float>(b, i, v);
        case 0x38: return Put<double>(b, i, v);
    }
    // FAIL returns from Store alone; the calling test is marked as failed but carries on.
    FAIL() << "no representation " << r.name;
}

double Load(const Representation& r, const std::vector<unsigned char>& b, std::size_t i) {
    switch (r.format * 16 + r.bytes) {
        case 0x11: return Get<int8_t>(b, i);
        case 0x21: return Get<uint8_t>(b, i);
        case 0x12: return Get<int16_t>(b, i);
        case 0x22: return Get<uint16_t>(b, i);
        case 0x14: return Get<int32_t>(b, i);
        case 0x24: return Get<uint32_t>(b, i);
        case 0x34: return Get<float>(b, i);
        case 0x38: return Get<double>(b, i);
    }
    // FAIL cannot be used here, since it returns without a value; ADD_FAILURE records the failure
    // and lets the function return 0.
    ADD_FAILURE() << "no representation " << r.name;
    return 0;
}

// Matches by content and returns a reference into the static table. A misspelt name throws, which
// fails the test instead of running it with a wrong representation.
const Representation& Rep(const char* name) {
    for (const Representation& r : kRepresentations)
        if (std::string(r.name) == name) return r;
    throw std::logic_error(name);
}

// Passes on ConvertData's own code. The tests below expect 0 after a conversion, 1 for an invalid
// width or format, and -1 when both sides are the same.
int Convert(const void* src, void* dest, QIndex count, const Representation& from,
            const Representation& to) {
    return ConvertData(src, dest, count, from.bytes, from.format, to.bytes, to.format);
}

}  // namespace

// Values exact in every representation, distinct, so that a conversion that
// runs in the wrong order in place shows as overwritten values.
TEST(ConvertData, everyPairInPlaceInBothDirections) {
    const double values[] = {0, 1, 7, 42, 100, 127};
    constexpr std::size_t kCount = sizeof values / sizeof values[0];
    for (const Representation& a : kRepresentations) {
        for (const Representation& b : kRepresentations) {
            if (&a == &b) continue;
            SCOPED_TRACE(std::string(a.name) + " <-> " + b.name);
            // Eight bytes per value leave room for the widest representation, whichever one the
            // values start in.
            std::vector<unsigned char> buffer(kCount * 8, 0xEE);
            for (std::size_t i = 0; i < kCount; ++i) Store(a, buffer, i, values[i]);

            // Widening has to work from the last value down: going from int8 to float64, writing
            // value 0 first would fill bytes 0 to 7 and destroy the other five sources in bytes 1
            // to 5. Narrowing has to start at the first value instead.
            ASSERT_EQ(Convert(buffer.data(), buffer.data(), kCount, a, b), 0);
            for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(Load(b, buffer, i), values[i]) << i;

            // The way back starts from the output of the first call, not from freshly stored
            // values.
            ASSERT_EQ(Convert(buffer.data(), buffer.data(), kCount, b, a), 0);
            for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(Load(a, buffer, i), values[i]) << i;
        }
    }
}

// The ordinary numeric conversions, one value each, between separate buffers.
TEST(ConvertData, valuesFollowTheOrdinaryConversions) {
    struct Case {
        const char* from;
        double value;
        const char* to;
        double expected;
    };
    // 0x12345678 keeps its low two bytes, 0x5678. 16777217 is 2^24 + 1, halfway between the floats
    // 16777216 and 16777218, and the tie goes to the even one.
    const Case cases[] = {
        {"int8", -1, "int32", -1},                  // widening keeps the sign
        {"uint8", 255, "int32", 255},               // widening an unsigned source
        {"int16", -1, "uint16", 65535},             // same width: the sign reinterpreted
        {"uint16", 65535, "int8", -1},              // narrowing keeps the low byte
        {"int32", 0x12345678, "int16", 0x5678},
        {"int32", -1, "uint8", 255},
        {"uint32", 4294967295.0, "float64", 4294967295.0},
        {"int32", -2147483648.0, "float64", -2147483648.0},
        {"uint32", 16777217, "float32", 16777216},  // nearest float
        {"float64", 0.1, "float32", static_cast<double>(0.1f)},
        {"float32", -2.75, "int32", -2},            // toward zero
        {"float64", 2.99, "uint8", 2},
        {"float32", 1.5, "float64", 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.value) + " -> " + c.to);
        const Representation& from = Rep(c.from);
        const Representation& to = Rep(c.to);
        // Sixteen bytes keep the guard byte at index to.bytes inside the buffer even for float64,
        // where it is byte 8.
        std::vector<unsigned char> source(8), destination(16, 0xEE);
        Store(from, source, 0, c.value);
        ASSERT_EQ(Convert(source.data(), destination.data(), 1, from, to), 0);
        EXPECT_EQ(Load(to, destination, 0), c.expected);
        EXPECT_EQ(destination[to.bytes], 0xEE) << "written past the value";
    }
}

// The buffer has room for the doubles; the 4-byte values sit at its start.
TEST(ConvertData, unsignedToDoubleInPlace) {
    // The values from 2147483648 up have the top bit set, so reading them as signed would show:
    // 4294967295 would arrive as -1.
    const double values[] = {4294967295.0, 0, 1, 2147483648.0, 123456789, 4294967294.0, 65536};
    constexpr std::size_t kCount = sizeof values / sizeof values[0];
    std::vector<unsigned char> buffer(kCount * 8, 0xEE);
    for (std::size_t i = 0; i < kCount; ++i) Put<uint32_t>(buffer, i, values[i]);
    ASSERT_EQ(ConvertData(buffer.data(), buffer.data(), kCount, 4, 2, 8, 3), 0);
    for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(Get<double>(buffer, i), values[i]) << i;
}

TEST(ConvertData, invalidWidthOrFormatOnEitherSideGives1AndTouchesNothing) {
    struct Side {
        int bytes;
        int format;
    };
    // 2-byte and 1-byte floats, 8-byte integers, widths 0 and 3, formats 0 and 4.
    const Side invalid[] = {{2, 3}, {1, 3}, {8, 1}, {8, 2}, {0, 1}, {3, 1}, {4, 0}, {4, 4}};
    const Side valid{4, 1};
    for (const Side& bad : invalid) {
        for (bool badSource : {true, false}) {
            SCOPED_TRACE(std::string(badSource ? "source" : "destination") + " bytes " +
                         std::to_string(bad.bytes) + " format " + std::to_string(bad.format));
            // Only one side is invalid at a time; the other is plain int32, so each side's check
            // is exercised alone.
            const Side from = badSource ? bad : valid;
            const Side to = badSource ? valid : bad;
            std::vector<unsigned char> source(32, 0x11), destination(32, 0xEE);
            EXPECT_EQ(ConvertData(source.data(), destination.data(), 4, from.bytes, from.format,
                                  to.bytes, to.format),
                      1);
            // Comparing whole buffers catches a single changed byte, even if the call returns 1 as
            // expected.
            EXPECT_EQ(destination, std::vector<unsigned char>(32, 0xEE));
            EXPECT_EQ(source, std::vector<unsigned char>(32, 0x11));
        }
    }
}

TEST(ConvertData, identicalRepresentationsCopyAndGiveMinus1) {
    for (const Representation& r : kRepresentations) {
        SCOPED_TRACE(r.name);
        constexpr std::size_t kCount = 3;
        // The extra destination byte is the guard for the widest case: three float64 values end at
        // byte 23, and byte 24 must stay 0xEE.
        std::vector<unsigned char> source(kCount * 8), destination(kCount * 8 + 1, 0xEE);
        for (std::size_t i = 0; i < kCount; ++i) Store(r, source, i, 100.0 + i);

        EXPECT_EQ(Convert(source.data(), destination.data(), kCount, r, r), -1);
        for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(Load(r, destination, i), 100.0 + i);
        EXPECT_EQ(destination[kCount * r.bytes], 0xEE) << "copied more than count values";

        // With source and destination the same, the code is still -1 and the entire buffer, unused
        // tail included, must be unchanged.
        const std::vector<unsigned char> before = source;
        EXPECT_EQ(Convert(source.data(), source.data(), kCount, r, r), -1);
        EXPECT_EQ(source, before);
    }
}
