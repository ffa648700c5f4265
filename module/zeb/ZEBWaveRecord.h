// The fields of the host's wave record that the module reads itself, valid
// only when the record's layout marker is 1.
#pragma once

#include <cstring>

#include "zeb/ZEBPlatform.h"

struct ZEBWaveRecordLayout {
    std::size_t elementCount;    // QIndex
    std::size_t typeCode;        // int16
    std::size_t layoutMarker;    // int16
    std::size_t dimensionSizes;  // 4 x QIndex, a 0 ends the used dimensions
    std::size_t firstDataValue;
};

#if ZEB_POINTER_BYTES == 8
inline constexpr ZEBWaveRecordLayout kWaveRecord = {16, 24, 34, 80, 400};
#else
inline constexpr ZEBWaveRecordLayout kWaveRecord = {12, 16, 26, 68, 320};
#endif

enum { kDirectWaveLayoutMarker = 1, kMaxWaveDimensions = 4 };

// Reads one field; the block is reached through the handle at every call.
template <typename T>
inline T ReadWaveField(waveHndl wave, std::size_t offset) {
    T value;
    std::memcpy(&value, *wave + offset, sizeof value);
    return value;
}

inline bool IsDirectlyReadable(waveHndl wave) {
    return ReadWaveField<std::int16_t>(wave, kWaveRecord.layoutMarker) ==
           kDirectWaveLayoutMarker;
}
