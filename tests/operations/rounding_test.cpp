// Round half up by adding 0.5 and truncating, saturating where the value does
// not fit (NaN at the top); and what /Z with and without a value means.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "operations/QuorCLQuiet.h"
#include "operations/QuorCLRounding.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// Adding 0.5 and truncating moves negative values toward zero: -0.6 becomes -0.1 and then 0, and
// -1.6 becomes -1.1 and then -1. At the low end -2147483648 gives -2147483647.5, hence
// -2147483647.
TEST(Rounding, toInt) {
    const struct {
        double value;
        int rounded;
    } cases[] = {
        {0, 0}, {0.49, 0}, {0.5, 1}, {1.5, 2}, {2.5, 3}, {100.49999, 100}, {-0.4, 0},
        {-0.5, 0}, {-0.6, 0}, {-1.6, -1}, {2147483646.4, 2147483646}, {2147483646.5, INT_MAX},
        {2147483647, INT_MAX}, {1e300, INT_MAX}, {kInfinity, INT_MAX}, {kNaN, INT_MAX},
        {-2147483648.0, -2147483647}, {-2147483649.0, INT_MIN}, {-1e300, INT_MIN}, {-kInfinity, INT_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundToInt(c.value), c.rounded) << c.value;
}

TEST(Rounding, toSize) {
    constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
    const struct {
        double value;
        std::size_t rounded;
    } cases[] = {
        {0, 0}, {100.5, 101}, {100.49, 100}, {0.5, 1}, {-0.4, 0}, {-5, 0}, {-1e300, 0},
        {4294967294.4, 4294967294u}, {18446744073709551616.0, kMax}, {1e300, kMax},
        {kInfinity, kMax}, {kNaN, kMax},
#if SIZE_MAX > 0xFFFFFFFFu
        {4294967295.5, 4294967296u}, {18446744073709549568.0, 18446744073709549568u},
#else
        {4294967295.5, kMax}, {4294967296.0, kMax},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(RoundToSize(c.value), c.rounded) << c.value;
}

// RoundToSize alone cannot report a misfit, since it returns the maximum for 2^64 and NaN alike;
// this predicate tells them apart from sizes that fit.
TEST(Rounding, whetherASizeFits) {
    EXPECT_TRUE(RoundsToASize(0));
    EXPECT_TRUE(RoundsToASize(-0.4));
    EXPECT_TRUE(RoundsToASize(4294967294.4));
#if SIZE_MAX > 0xFFFFFFFFu
    EXPECT_TRUE(RoundsToASize(18446744073709549568.0));  // the largest double below 2^64
#else
    // In 32 bits the limit lies between these two: 4294967295.0 plus 0.5 still truncates to the
    // maximum, while 4294967295.5 reaches 2^32.
    EXPECT_TRUE(RoundsToASize(4294967295.0));
    EXPECT_FALSE(RoundsToASize(4294967295.5));
#endif
    EXPECT_FALSE(RoundsToASize(18446744073709551616.0));
    EXPECT_FALSE(RoundsToASize(1e300));
    EXPECT_FALSE(RoundsToASize(kInfinity));
    EXPECT_FALSE(RoundsToASize(kNaN));
}

TEST(QuietFlag, givenAloneOrWithAValueOtherThan0) {
    // (flag given, value given, value) -> quiet
    EXPECT_FALSE(IsQuiet(0, 0, 0));
    // Without the flag the value counts for nothing.
    EXPECT_FALSE(IsQuiet(0, 1, 1));
    EXPECT_TRUE(IsQuiet(1, 0, 0));
    EXPECT_FALSE(IsQuiet(1, 1, 0));
    EXPECT_FALSE(IsQuiet(1, 1, -0.0));
    EXPECT_TRUE(IsQuiet(1, 1, 1));
    EXPECT_TRUE(IsQuiet(1, 1, -2));
    // The value is compared with 0 unrounded, so even 1e-300 is quiet. NaN is too, as it differs
    // from 0.
    EXPECT_TRUE(IsQuiet(1, 1, 1e-300));
    EXPECT_TRUE(IsQuiet(1, 1, kNaN));
}

}  // namespace
