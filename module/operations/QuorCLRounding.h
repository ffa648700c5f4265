// Numeric parameters arrive as doubles and become integers by adding 0.5 and
// truncating toward zero. A value beyond the target's range, or NaN, would be
// an undefined conversion: it saturates at the nearest end instead (NaN at the
// top), which every caller then refuses through its ordinary range checks.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

template <typename Integer>
Integer RoundHalfUp(double value) {
    const double rounded = std::trunc(value + 0.5);
    constexpr double kHigh = static_cast<double>(std::numeric_limits<Integer>::max());
    constexpr double kLow = static_cast<double>(std::numeric_limits<Integer>::min());
    if (std::isnan(rounded) || rounded >= kHigh) return std::numeric_limits<Integer>::max();
    if (rounded <= kLow) return std::numeric_limits<Integer>::min();
    return static_cast<Integer>(rounded);
}

inline int RoundToInt(double value) { return RoundHalfUp<int>(value); }
inline std::size_t RoundToSize(double value) { return RoundHalfUp<std::size_t>(value); }

// Whether the rounded value is one the size type holds, so that RoundToSize
// does not saturate (false for NaN). 2^N is exact as a double for any width.
inline bool RoundsToASize(double value) {
    constexpr double kTwoToTheWidth =
        2.0 * static_cast<double>(std::numeric_limits<std::size_t>::max() / 2 + 1);
    return std::trunc(value + 0.5) < kTwoToTheWidth;
}

// Whether the rounded value is one an int holds, so that RoundToInt does not
// saturate (false for NaN).
inline bool RoundsToAnInt(double value) {
    return std::trunc(value + 0.5) <= static_cast<double>(std::numeric_limits<int>::max());
}
