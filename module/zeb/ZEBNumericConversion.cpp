#include "zeb/ZEBNumericConversion.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "zeb/ZEBWaveTypes.h"

namespace {

bool IsValidRepresentation(int bytes, int format) {
    switch (format) {
        case kSignedFormat:
        case kUnsignedFormat: return bytes == 1 || bytes == 2 || bytes == 4;
        case kFloatFormat: return bytes == 4 || bytes == 8;
        default: return false;
    }
}

// The ordinary numeric conversion; a float outside the integer's range (or
// NaN) saturates instead of being undefined.
template <typename To, typename From>
To ConvertValue(From v) {
    if constexpr (std::is_floating_point_v<From> && std::is_integral_v<To>) {
        if (std::isnan(v)) return 0;
        if (v <= static_cast<From>(std::numeric_limits<To>::min()))
            return std::numeric_limits<To>::min();
        if (v >= static_cast<From>(std::numeric_limits<To>::max()))
            return std::numeric_limits<To>::max();
    }
    return static_cast<To>(v);
}

// Widening runs from the last value back, so that it works in place.
template <typename From, typename To>
int ConvertValues(const void* src, void* dest, QIndex count) {
    const char* in = static_cast<const char*>(src);
    char* out = static_cast<char*>(dest);
    auto convertOne = [&](QIndex i) {
        From v;
        std::memcpy(&v, in + i * sizeof(From), sizeof v);
        const To w = ConvertValue<To>(v);
        std::memcpy(out + i * sizeof(To), &w, sizeof w);
    };
    if (sizeof(To) > sizeof(From)) {
        for (QIndex i = count; i-- > 0;) convertOne(i);
    } else {
        for (QIndex i = 0; i < count; ++i) convertOne(i);
    }
    return 0;
}

template <typename From>
int ConvertFrom(const void* src, void* dest, QIndex count, int destFormat, int destBytes) {
    constexpr int fromFormat = std::is_floating_point_v<From> ? kFloatFormat
                               : std::is_signed_v<From>        ? kSignedFormat
                                                               : kUnsignedFormat;
    if (destFormat == fromFormat && destBytes == static_cast<int>(sizeof(From))) {
        if (src != dest) std::memmove(dest, src, static_cast<std::size_t>(count) * sizeof(From));
        return -1;
    }
    switch (destFormat * 16 + destBytes) {
        case kSignedFormat * 16 + 1: return ConvertValues<From, std::int8_t>(src, dest, count);
        case kSignedFormat * 16 + 2: return ConvertValues<From, std::int16_t>(src, dest, count);
        case kSignedFormat * 16 + 4: return ConvertValues<From, std::int32_t>(src, dest, count);
        case kUnsignedFormat * 16 + 1: return ConvertValues<From, std::uint8_t>(src, dest, count);
        case kUnsignedFormat * 16 + 2: return ConvertValues<From, std::uint16_t>(src, dest, count);
        case kUnsignedFormat * 16 + 4: return ConvertValues<From, std::uint32_t>(src, dest, count);
        case kFloatFormat * 16 + 4: return ConvertValues<From, float>(src, dest, count);
        case kFloatFormat * 16 + 8: return ConvertValues<From, double>(src, dest, count);
        default: return 1;
    }
}

}  // namespace

bool RepresentationOfWaveType(int realType, NumericRepresentation* out) {
    const ZEBWaveType* row = FindNumericWaveType(realType);
    if (row == nullptr) return false;
    *out = row->value;
    return true;
}

int ConvertByte(const void* s, void* d, QIndex n, int f, int b) { return ConvertFrom<std::int8_t>(s, d, n, f, b); }
int ConvertUnsignedByte(const void* s, void* d, QIndex n, int f, int b) { return ConvertFrom<std::uint8_t>(s, d, n, f, b); }
int ConvertShort(const void* s, void* d, QIndex n, int f, int b) { return ConvertFrom<std::int16_t>(s, d, n, f, b); }
int ConvertUnsignedShort(const void* s, void* d, QIndex n, int f, int b) { return ConvertFrom<std::uint16_t>(s, d, n, f, b); }
int ConvertSInt32(const void* s, void* d, QIndex n, int f, int b) { return ConvertFrom<std::int32_t>(s, d, n, f, b); }
int ConvertUInt32(const void* s, void* d, QIndex n, int f, int b) { return ConvertFrom<std::uint32_t>(s, d, n, f, b); }
int ConvertFloat(const void* s, void* d, QIndex n, int f, int b) { return ConvertFrom<float>(s, d, n, f, b); }
int ConvertDouble(const void* s, void* d, QIndex n, int f, int b) { return ConvertFrom<double>(s, d, n, f, b); }

int ConvertData(const void* source, void* destination, QIndex count, int sourceBytes,
                int sourceFormat, int destinationBytes, int destinationFormat) {
    if (!IsValidRepresentation(sourceBytes, sourceFormat) ||
        !IsValidRepresentation(destinationBytes, destinationFormat))
        return 1;
    using Family = int (*)(const void*, void*, QIndex, int, int);
    Family family = nullptr;
    switch (sourceFormat * 16 + sourceBytes) {
        case kSignedFormat * 16 + 1: family = ConvertByte; break;
        case kUnsignedFormat * 16 + 1: family = ConvertUnsignedByte; break;
        case kSignedFormat * 16 + 2: family = ConvertShort; break;
        case kUnsignedFormat * 16 + 2: family = ConvertUnsignedShort; break;
        case kSignedFormat * 16 + 4: family = ConvertSInt32; break;
        case kUnsignedFormat * 16 + 4: family = ConvertUInt32; break;
        case kFloatFormat * 16 + 4: family = ConvertFloat; break;
        default: family = ConvertDouble; break;
    }
    return family(source, destination, count, destinationFormat, destinationBytes);
}
