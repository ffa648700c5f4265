// The wave number types: one row per type code with the complex bit clear.
// A complex type holds two values per element, real part first, each of its
// row's representation (ValuesPerElement).
//
// Who reads which column:
// - the numeric reads look a code up and answer with numericRead when it is
//   not kNoError, then read values of the row's representation;
// - the conversion and the engine's argument sizing use only the rows that
//   hold numeric data (value.bytes != 0); the sizing looks the code up with
//   the unsigned bit cleared as well, as a buffer needs only the width
//   (ElementBytesOfWaveType).
#pragma once

#include <cstddef>
#include <string>

#include "zeb/ZEBErrorCodes.h"
#include "zeb/ZEBNumericConversion.h"
#include "zeb/ZEBTypeCodes.h"

struct ZEBWaveType {
    int code;
    NumericRepresentation value;  // {0, 0}: the type holds no numeric data
    int numericRead;              // kNoError, or what a numeric read returns
    const char* name;             // as the user's manual names the type
};

inline constexpr ZEBWaveType kWaveTypes[] = {
    {kTextType, {0, 0}, kNumericReadOfTextWave, "text"},
    {kFloat32Type, {4, kFloatFormat}, kNoError, "32-bit float"},
    {kFloat64Type, {8, kFloatFormat}, kNoError, "64-bit float"},
    {kInt8Type, {1, kSignedFormat}, kNoError, "signed 8-bit"},
    {kInt16Type, {2, kSignedFormat}, kNoError, "signed 16-bit"},
    {kInt32Type, {4, kSignedFormat}, kNoError, "signed 32-bit"},
    {kUInt8Type, {1, kUnsignedFormat}, kNoError, "unsigned 8-bit"},
    {kUInt16Type, {2, kUnsignedFormat}, kNoError, "unsigned 16-bit"},
    {kUInt32Type, {4, kUnsignedFormat}, kNoError, "unsigned 32-bit"},
    {kNonNumericType256, {0, 0}, kNoNumericData, "data-folder-reference"},
    {kNonNumericType16384, {0, 0}, kNoNumericData, "wave-reference"},
};

// The row of a code, or null for a code without one.
constexpr const ZEBWaveType* FindWaveType(int code) {
    for (const ZEBWaveType& row : kWaveTypes)
        if (row.code == code) return &row;
    return nullptr;
}

// The row of a code that holds numeric data, or null.
constexpr const ZEBWaveType* FindNumericWaveType(int code) {
    const ZEBWaveType* row = FindWaveType(code);
    return row != nullptr && row->value.bytes != 0 ? row : nullptr;
}

// The type as the user's manual names it: "32-bit float", "complex signed
// 16-bit"; "type N" for a code without a row.
inline std::string WaveTypeName(int code) {
    const ZEBWaveType* row = FindWaveType(code & ~kComplexBit);
    std::string name = row != nullptr ? row->name : "type " + std::to_string(code & ~kComplexBit);
    return (code & kComplexBit) != 0 ? "complex " + name : name;
}

// Values per element of a code: a complex element is a pair.
constexpr int ValuesPerElement(int code) { return (code & kComplexBit) != 0 ? 2 : 1; }

// Bytes of one element as a buffer holds it, or 0 for a code without a byte
// size. The unsigned bit does not change the size, the complex bit doubles it.
// (The rows are walked here rather than found by address, so that the checks
// below stay constant expressions in the sanitizer builds.)
constexpr std::size_t ElementBytesOfWaveType(int code) {
    const int width = code & ~(kUnsignedBit | kComplexBit);
    for (const ZEBWaveType& row : kWaveTypes)
        if (row.code == width)
            return static_cast<std::size_t>(row.value.bytes) *
                   static_cast<std::size_t>(ValuesPerElement(code));
    return 0;
}

static_assert(ElementBytesOfWaveType(kInt8Type) == 1 && ElementBytesOfWaveType(kUInt16Type) == 2 &&
              ElementBytesOfWaveType(kUInt32Type) == 4 &&
              ElementBytesOfWaveType(kFloat32Type) == 4 &&
              ElementBytesOfWaveType(kFloat64Type | kComplexBit) == 16);
static_assert(ElementBytesOfWaveType(kTextType) == 0 &&
              ElementBytesOfWaveType(kNonNumericType256) == 0 &&
              ElementBytesOfWaveType(kNonNumericType16384) == 0);
