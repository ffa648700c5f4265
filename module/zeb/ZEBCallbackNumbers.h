// Numbers of the host callbacks the module sends. The list only grows.
#pragma once

enum ZEBCallbackNumber : int {
    kCallbackNotice = 8,                  // ZEBNotice
    kCallbackWaveType = 34,               // WaveType
    kCallbackWavePoints = 35,             // WavePoints
    kCallbackWaveName = 36,               // WaveName
    kCallbackWaveData = 37,               // WaveData
    kCallbackMakeWave = 77,               // MDMakeWave
    kCallbackGetWaveDimensions = 78,      // MDGetWaveDimensions
    kCallbackSetDimensionLabel = 85,      // MDSetDimensionLabel
    kCallbackGetNumericPointValue = 87,   // MDGetNumericWavePointValue
    kCallbackGetDPDataFromWave = 89,      // MDGetDPDataFromNumericWave
    kCallbackSetTextPointValue = 92,      // MDSetTextWavePointValue
    kCallbackRegisterOperation = 187,     // RegisterOperation
    kCallbackSetOperationNumVar = 188,    // SetOperationNumVar
    kCallbackSetOperationStrVar = 189,    // SetOperationStrVar
    kCallbackUseThreadsafeMethod = 221,   // thread-safe negotiation in ZEBInit
};

// Host messages delivered to ZEBEntry that the module acts on.
enum ZEBMessageNumber : int {
    kMessageCleanup = 12,
};
