// Wave services. Each reads the host's wave record directly when it knows
// the record's layout and sends the host callback otherwise.
#pragma once

#include "zeb/ZEBPlatform.h"

// Entries of the size array that MDGetWaveDimensions fills, used or not.
enum { kMaxDimensionsArray = 11 };
// Bytes of the buffer WaveName fills: the longest name the host gives and its
// terminating zero.
enum { kWaveNameBytes = 256 };

int WaveType(waveHndl wave);
QIndex WavePoints(waveHndl wave);
void* WaveData(waveHndl wave);
int MDGetWaveDimensions(waveHndl wave, int* numDimensions,
                        QIndex dimensionSizes[kMaxDimensionsArray]);
int MDGetNumericWavePointValue(waveHndl wave, const QIndex* indices, double value[2]);
int MDGetDPDataFromNumericWave(waveHndl wave, double* destination);
// The wave's name (without its data folder), always through the host: it is
// asked only to tell the user about a wave, never on a run's way.
int WaveName(waveHndl wave, char name[kWaveNameBytes]);

// One element of numeric data as a double pair (real, imaginary).
int FetchNumericValue(int type, const void* data, QIndex element, double value[2]);
