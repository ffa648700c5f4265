// Numeric conversion between the representations of wave data. A
// representation is a byte width and a format; conversion works in place.
#pragma once

#include "zeb/ZEBPlatform.h"

enum NumericFormat : int { kSignedFormat = 1, kUnsignedFormat = 2, kFloatFormat = 3 };

struct NumericRepresentation {
    int bytes;
    int format;
};

constexpr bool operator==(NumericRepresentation a, NumericRepresentation b) {
    return a.bytes == b.bytes && a.format == b.format;
}

// What the numeric reads deliver: 8-byte floats.
inline constexpr NumericRepresentation kDoubleRepresentation = {8, kFloatFormat};

// Representation of a real number type code (complex bit cleared); false for
// a code without numeric data.
bool RepresentationOfWaveType(int realType, NumericRepresentation* out);

// Returns 0 after converting, -1 when both sides are the same representation
// (the values were copied), 1 for an invalid width or format (nothing touched).
int ConvertData(const void* source, void* destination, QIndex count, int sourceBytes,
                int sourceFormat, int destinationBytes, int destinationFormat);

// One routine per source representation; each takes the destination format
// and width and returns as ConvertData does.
int ConvertByte(const void* src, void* dest, QIndex count, int destFormat, int destBytes);
int ConvertUnsignedByte(const void* src, void* dest, QIndex count, int destFormat, int destBytes);
int ConvertShort(const void* src, void* dest, QIndex count, int destFormat, int destBytes);
int ConvertUnsignedShort(const void* src, void* dest, QIndex count, int destFormat, int destBytes);
int ConvertSInt32(const void* src, void* dest, QIndex count, int destFormat, int destBytes);
int ConvertUInt32(const void* src, void* dest, QIndex count, int destFormat, int destBytes);
int ConvertFloat(const void* src, void* dest, QIndex count, int destFormat, int destBytes);
int ConvertDouble(const void* src, void* dest, QIndex count, int destFormat, int destBytes);
