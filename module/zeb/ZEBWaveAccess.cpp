#include "zeb/ZEBWaveAccess.h"

#include "zeb/ZEBErrorCodes.h"
#include "zeb/ZEBNumericConversion.h"
#include "zeb/ZEBSupport.h"
#include "zeb/ZEBWaveRecord.h"
#include "zeb/ZEBWaveTypes.h"

namespace {

// This points into a relocatable block, so fetch it again after anything that may move the wave.
char* DirectData(waveHndl wave) { return *wave + kWaveRecord.firstDataValue; }

QIndex DirectDimensionSize(waveHndl wave, int d) {
    return ReadWaveField<QIndex>(wave, kWaveRecord.dimensionSizes + d * sizeof(QIndex));
}

// Numeric reads refuse the kinds without numeric data before anything else.
// The whole code is looked up: a complex code is judged later by its real part.
int CheckNumericReadable(int type) {
    // A code without a row passes here. Complex 32-bit float is 0x03, which has no row; the later
    // lookup clears the complex bit and finds 0x02.
    const ZEBWaveType* row = FindWaveType(type);
    return row != nullptr ? row->numericRead : kNoError;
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

int WaveName(waveHndl wave, char name[kWaveNameBytes]) {
    MemClear(name, kWaveNameBytes);
    const int code = static_cast<int>(CallBack2(kCallbackWaveName, Slot(wave), Slot(name)));
    name[kWaveNameBytes - 1] = 0;  // a host that wrote the whole buffer
    return code;
}

int MDGetWaveDimensions(waveHndl wave, int* numDimensions,
                        QIndex dimensionSizes[kMaxDimensionsArray]) {
    // Both paths start from a cleared array, so the direct path leaves unused entries at 0. With a
    // null array the direct path only counts.
    if (dimensionSizes != nullptr) MemClear(dimensionSizes, kMaxDimensionsArray * sizeof(QIndex));
    if (!IsDirectlyReadable(wave))
        return static_cast<int>(CallBack3(kCallbackGetWaveDimensions, Slot(wave),
                                          Slot(numDimensions), Slot(dimensionSizes)));
    *numDimensions = 0;
    for (int d = 0; d < kMaxWaveDimensions; ++d) {
        const QIndex size = DirectDimensionSize(wave, d);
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
    // The first dimension varies fastest: in a 3 x 4 wave, indices {2, 1} give element 2 + 1 * 3 =
    // 5. Indices beyond the last used dimension are not read.
    QIndex element = 0;
    QIndex stride = 1;
    for (int d = 0; d < kMaxWaveDimensions; ++d) {
        const QIndex size = DirectDimensionSize(wave, d);
        if (size == 0) break;
        if (indices[d] < 0 || indices[d] >= size) return kIndexOutOfRange;
        element += indices[d] * stride;
        stride *= size;
    }
    return FetchNumericValue(type, DirectData(wave), element, value);
}

int FetchNumericValue(int type, const void* data, QIndex element, double value[2]) {
    const ZEBWaveType* row = FindWaveType(type & ~kComplexBit);
    if (row == nullptr) return kUnknownNumberType;
    if (row->numericRead != kNoError) return row->numericRead;
    // Element 5 of a complex 32-bit float wave starts at value 10, which is byte 40, and two
    // values are converted. For a real type only value[0] is requested.
    const int values = ValuesPerElement(type);
    const std::size_t position = static_cast<std::size_t>(element * values);
    const char* first =
        static_cast<const char*>(data) + position * static_cast<std::size_t>(row->value.bytes);
    // The value, or a complex element's pair, converted exactly to doubles.
    ConvertData(first, value, values, row->value.bytes, row->value.format,
                kDoubleRepresentation.bytes, kDoubleRepresentation.format);
    return kNoError;
}

int MDGetDPDataFromNumericWave(waveHndl wave, double* destination) {
    if (!IsDirectlyReadable(wave))
        return static_cast<int>(
            CallBack2(kCallbackGetDPDataFromWave, Slot(wave), Slot(destination)));
    const int type = WaveType(wave);
    if (const int code = CheckNumericReadable(type)) return code;
    NumericRepresentation source;
    if (!RepresentationOfWaveType(type & ~kComplexBit, &source)) return kUnknownNumberType;
    // The destination needs room for this many doubles: 10 complex points take 20.
    const QIndex count = WavePoints(wave) * ValuesPerElement(type);
    ConvertData(DirectData(wave), destination, count, source.bytes, source.format,
                kDoubleRepresentation.bytes, kDoubleRepresentation.format);
    return kNoError;
}
