/*
 * Answers questions about a wave (type, size, dimensions, values) in one of two ways: straight
 * from the wave's record at the offsets in kWaveRecord, or through a host callback when
 * IsDirectlyReadable refuses the record. The choice is made anew in each call, so callers need not
 * know which way was taken. Single values go from indices to an element number and then to
 * FetchNumericValue, which also works on plain memory without a wave. Whole waves go through
 * ConvertData instead.
 */
#include "host/ZEBWaveAccess.h"

#include "host/ZEBErrorCodes.h"
#include "host/ZEBNumericConversion.h"
#include "host/ZEBSupport.h"
#include "host/ZEBTypeCodes.h"
#include "host/ZEBWaveRecord.h"

namespace {

// The handle is followed afresh on each call, so the result is good only while the wave's block
// stays where it is.
char* DirectData(waveHndl wave) { return *wave + kWaveRecord.firstDataValue; }

QIndex DirectDimensionSize(waveHndl wave, int d) {
    return ReadWaveField<QIndex>(wave, kWaveRecord.dimensionSizes + d * sizeof(QIndex));
}

// Numeric reads refuse the kinds without numeric data before anything else.
int CheckNumericReadable(int type) {
    if (type == kNonNumericType256 || type == kNonNumericType16384) return kNoNumericData;
    if (type == kTextType) return kNumericReadOfTextWave;
    return kNoError;
}

// position counts values of T, not bytes: position 3 of an int16 wave starts at byte 6. The memcpy
// lets the value lie at an address not aligned for T.
template <typename T>
double ReadAs(const void* data, QIndex position) {
    T value;
    std::memcpy(&value, static_cast<const char*>(data) + position * sizeof(T), sizeof value);
    return static_cast<double>(value);
}

}  // namespace

int WaveType(waveHndl wave) {
    if (IsDirectlyReadable(wave)) return ReadWaveField<std::int16_t>(wave, kWaveRecord.typeCode);
    return static_cast<int>(CallBack1(kCallbackWaveType, Slot(wave)));
}

QIndex WavePoints(waveHndl wave) {
    if (IsDirectlyReadable(wave)) return ReadWaveField<QIndex>(wave, kWaveRecord.elementCount);
    return static_cast<QIndex>(CallBack1(kCallbackWavePoints, Slot(wave)));
}

void* WaveData(waveHndl wave) {
    if (IsDirectlyReadable(wave)) return DirectData(wave);
    return reinterpret_cast<void*>(CallBack1(kCallbackWaveData, Slot(wave)));
}

int MDGetWaveDimensions(waveHndl wave, int* numDimensions, QIndex dimensionSizes[11]) {
    // Cleared before either path is taken, so entries past the last dimension read as 0. A null
    // dimensionSizes asks for the count alone.
    if (dimensionSizes != nullptr) MemClear(dimensionSizes, kMaxDimensionsArray * sizeof(QIndex));
    if (!IsDirectlyReadable(wave))
        return static_cast<int>(CallBack3(kCallbackGetWaveDimensions, Slot(wave),
                                          Slot(numDimensions), Slot(dimensionSizes)));
    *numDimensions = 0;
    for (int d = 0; d < kMaxWaveDimensions; ++d) {
        const QIndex size = DirectDimensionSize(wave, d);
        // The first size of 0 ends the list, so a wave whose first size is 0 reports no
        // dimensions.
        if (size == 0) break;
        ++*numDimensions;
        if (dimensionSizes != nullptr) dimensionSizes[d] = size;
    }
    return kNoError;
}

int MDGetNumericWavePointValue(waveHndl wave, const QIndex* indices, double value[2]) {
    if (!IsDirectlyReadable(wave))
        return static_cast<int>(CallBack3(kCallbackGetNumericPointValue, Slot(wave),
                                          Slot(indices), Slot(value)));
    const int type = WaveType(wave);
    if (const int code = CheckNumericReadable(type)) return code;
    // The first dimension varies fastest. In a wave of 4 by 3, indices {1, 2} give 1 + 2 * 4 =
    // element 9.
    QIndex element = 0;
    QIndex stride = 1;
    for (int d = 0; d < kMaxWaveDimensions; ++d) {
        const QIndex size = DirectDimensionSize(wave, d);
        if (size == 0) break;
        // Only dimensions the wave has are checked, and further indices are not read; indices
        // needs one entry for each existing dimension.
        if (indices[d] < 0 || indices[d] >= size) return kIndexOutOfRange;
        element += indices[d] * stride;
        stride *= size;
    }
    return FetchNumericValue(type, DirectData(wave), element, value);
}

int FetchNumericValue(int type, const void* data, QIndex element, double value[2]) {
    // A complex element is two neighbouring numbers, real part first: element 3 sits at positions
    // 6 and 7. For a real type value[1] is left as it was.
    const bool complex = (type & kComplexBit) != 0;
    const QIndex position = complex ? element * 2 : element;
    double (*read)(const void*, QIndex) = nullptr;
    switch (type & ~kComplexBit) {
        case kTextType: return kNumericReadOfTextWave;
        case kFloat32Type: read = ReadAs<float>; break;
        case kFloat64Type: read = ReadAs<double>; break;
        case kInt8Type: read = ReadAs<std::int8_t>; break;
        case kInt16Type: read = ReadAs<std::int16_t>; break;
        case kInt32Type: read = ReadAs<std::int32_t>; break;
        case kUInt8Type: read = ReadAs<std::uint8_t>; break;
        case kUInt16Type: read = ReadAs<std::uint16_t>; break;
        case kUInt32Type: read = ReadAs<std::uint32_t>; break;
        case kNonNumericType256:
        case kNonNumericType16384: return kNoNumericData;
        default: return kUnknownNumberType;
    }
    value[0] = read(data, position);
    if (complex) value[1] = read(data, position + 1);
    return kNoError;
}

int MDGetDPDataFromNumericWave(waveHndl wave, double* destination) {
    if (!IsDirectlyReadable(wave))
        return static_cast<int>(
            CallBack2(kCallbackGetDPDataFromWave, Slot(wave), Slot(destination)));
    const int type = WaveType(wave);
    if (const int code = CheckNumericReadable(type)) return code;
    NumericRepresentation source;
    // The complex bit is taken off because the representation describes one number, not a pair.
    if (!RepresentationOfWaveType(type & ~kComplexBit, &source)) return kUnknownNumberType;
    QIndex count = WavePoints(wave);
    // destination must have room for both parts: 5 complex points write 10 doubles.
    if (type & kComplexBit) count *= 2;
    ConvertData(DirectData(wave), destination, count, source.bytes, source.format, 8,
                kFloatFormat);
    return kNoError;
}
