// Number type codes of waves (a signed 16-bit code built from bits).
#pragma once

enum ZEBTypeCode : int {
    kTextType = 0,
    kComplexBit = 0x01,
    kFloat32Type = 0x02,
    kFloat64Type = 0x04,
    kInt8Type = 0x08,
    kInt16Type = 0x10,
    kInt32Type = 0x20,
    kUnsignedBit = 0x40,
    kUInt8Type = kInt8Type | kUnsignedBit,
    kUInt16Type = kInt16Type | kUnsignedBit,
    kUInt32Type = kInt32Type | kUnsignedBit,
    kNonNumericType256 = 0x100,
    kNonNumericType16384 = 0x4000,
};

// The two wave kinds that carry no numeric data.
inline bool IsNonNumericWaveType(int type) {
    return (type & (kNonNumericType256 | kNonNumericType16384)) != 0;
}
