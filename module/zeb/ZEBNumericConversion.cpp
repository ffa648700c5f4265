/*
 * Converts arrays of numbers between integer and float representations chosen at run time.
 * ConvertData looks up the source in kConversionSources, and the row's family routine fixes the
 * source type at compile time through ConvertFrom. ConvertFrom moves the bytes when both sides
 * match; otherwise ConvertToOneOf searches for the destination type and ConvertValues loops over
 * the values. No state is kept between calls.
 */
#include "zeb/ZEBNumericConversion.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "zeb/ZEBWaveTypes.h"

namespace {

// The representation of each value type that ConvertData converts between.
template <typename T>
constexpr NumericRepresentation kRepresentationOf = {
    static_cast<int>(sizeof(T)), std::is_floating_point_v<T> ? kFloatFormat
                                 : std::is_signed_v<T>       ? kSignedFormat
                                                             : kUnsignedFormat};

// Ties the constant the numeric reads use to the double row of the table, so that the two cannot
// drift apart.
static_assert(kRepresentationOf<double> == kDoubleRepresentation);

// The ordinary numeric conversion; a float outside the integer's range (or
// NaN) saturates instead of being undefined.
template <typename To, typename From>
To ConvertValue(From v) {
    // Only float to integer is checked. Integers that do not fit keep their low bits: 300 as an
    // unsigned byte becomes 300 - 256 = 44.
    if constexpr (std::is_floating_point_v<From> && std::is_integral_v<To>) {
        // NaN needs its own test first: both comparisons below are false for it, and it would
        // reach the undefined cast.
        if (std::isnan(v)) return 0;
        if (v <= static_cast<From>(std::numeric_limits<To>::min()))
            return std::numeric_limits<To>::min();
        // The comparison must include equality. The largest 32-bit signed integer, 2147483647,
        // becomes 2147483648 as a float, and a value equal to that would overflow in the cast.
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
        // Copying through memcpy needs no alignment and lets the same bytes be read as one type
        // and written as another.
        std::memcpy(&v, in + i * sizeof(From), sizeof v);
        const To w = ConvertValue<To>(v);
        std::memcpy(out + i * sizeof(To), &w, sizeof w);
    };
    // Going forward, an in-place int16 to double conversion would write value 0 over bytes 0 to 7
    // and destroy values 1 to 3 before they were read. With equal or smaller destination values,
    // going forward never reaches an unread source value.
    if (sizeof(To) > sizeof(From)) {
        for (QIndex i = count; i-- > 0;) convertOne(i);
    } else {
        for (QIndex i = 0; i < count; ++i) convertOne(i);
    }
    return 0;
}

// The values as the first of the candidate types whose representation is
// the destination's; 1 when none is.
template <typename From, typename To, typename... Others>
int ConvertToOneOf(const void* src, void* dest, QIndex count, NumericRepresentation destination) {
    if (destination == kRepresentationOf<To>) return ConvertValues<From, To>(src, dest, count);
    // The branch must be decided at compile time, since with no candidates left there is no To for
    // another call.
    if constexpr (sizeof...(Others) > 0)
        return ConvertToOneOf<From, Others...>(src, dest, count, destination);
    else
        return 1;
}

template <typename From>
int ConvertFrom(const void* src, void* dest, QIndex count, int destFormat, int destBytes) {
    // The parameters come as format then width, but the struct takes width first.
    const NumericRepresentation destination{destBytes, destFormat};
    // Tested before the search, so identical representations give -1, which callers must not take
    // for a failure. memmove allows overlapping ranges.
    if (destination == kRepresentationOf<From>) {
        if (src != dest) std::memmove(dest, src, static_cast<std::size_t>(count) * sizeof(From));
        return -1;
    }
    // The value types of the rows of kConversionSources, in their order.
    return ConvertToOneOf<From, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t,
                          std::int32_t, std::uint32_t, float, double>(src, dest, count,
                                                                        destination);
}

using ConversionFamily = int (*)(const void*, void*, QIndex, int, int);

// The valid representations, one row each with the family routine that
// converts from it.
struct ConversionSource {
    NumericRepresentation value;
    ConversionFamily family;
};

// A new value type needs a row here and a place in ConvertFrom's candidate list. With the row
// alone, ConvertData would accept it as a destination but the search would end with 1.
const ConversionSource kConversionSources[] = {
    {kRepresentationOf<std::int8_t>, ConvertByte},
    {kRepresentationOf<std::uint8_t>, ConvertUnsignedByte},
    {kRepresentationOf<std::int16_t>, ConvertShort},
    {kRepresentationOf<std::uint16_t>, ConvertUnsignedShort},
    {kRepresentationOf<std::int32_t>, ConvertSInt32},
    {kRepresentationOf<std::uint32_t>, ConvertUInt32},
    {kRepresentationOf<float>, ConvertFloat},
    {kRepresentationOf<double>, ConvertDouble},
};

// The row of a representation, or null for an invalid width or format.
const ConversionSource* FindConversionSource(NumericRepresentation value) {
    for (const ConversionSource& row : kConversionSources)
        if (row.value == value) return &row;
    return nullptr;
}

}  // namespace

bool RepresentationOfWaveType(int realType, NumericRepresentation* out) {
    const ZEBWaveType* row = FindNumericWaveType(realType);
    if (row == nullptr) return false;
    *out = row->value;
    return true;
}

// Called directly, these routines skip ConvertData's lookup; an invalid destination still returns
// 1, from the end of the candidate search.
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
    // Both sides are looked up before any value is written, so a refused call leaves the
    // destination as it was.
    const ConversionSource* from = FindConversionSource({sourceBytes, sourceFormat});
    if (from == nullptr || FindConversionSource({destinationBytes, destinationFormat}) == nullptr)
        return 1;
    // Format and width change places here, because the family routines take the format first.
    return from->family(source, destination, count, destinationFormat, destinationBytes);
}
