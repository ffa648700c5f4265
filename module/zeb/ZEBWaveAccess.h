// Wave services. Each reads the host's wave record directly when it knows
// the record's layout and sends the host callback otherwise.
#pragma once

#include "zeb/ZEBPlatform.h"

// Entries of the size array that MDGetWaveDimensions fills, used or not.
enum { kMaxDimensionsArray = 11 };

int WaveType(waveHndl wave);
QIndex WavePoints(waveHndl wave);
void* WaveData(waveHndl wave);
int MDGetWaveDimensions(waveHndl wave, int* numDimensions,
                        QIndex dimensionSizes[kMaxDimensionsArray]);
int MDGetNumericWavePointValue(waveHndl wave, const QIndex* indices, double value[2]);
int MDGetDPDataFromNumericWave(waveHndl wave, double* destination);

// One element of numeric data as a double pair (real, imaginary).
int FetchNumericValue(int type, const void* data, QIndex element, double value[2]);
