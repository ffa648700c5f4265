// The runtime-parameter records the host fills from each operation's command
// template: per flag its FlagEncountered, its parameters and its FlagParamsSet;
// then the main parameters; then the common trailer. Packed to 2 bytes.
#pragma once

#include <cstddef>

#include "zeb/ZEBPlatform.h"

// The QuorCL template's wave[12]:dataWaves: at most 12 data waves.
enum { kMaxDataWaves = 12 };

#pragma pack(push, 2)

// Takes 40 bytes with 8-byte pointers (8 + 32) and 36 with 4-byte ones, which is the distance from
// destination to DESTFlagParamsSet in the asserts below.
struct DataFolderAndName {
    DataFolderHandle dfH;
    char name[32];
};

// Field order and types are the layout the host writes into, so inserting, resizing or reordering
// a field shifts all that follow. The packing matters too: platform sits at offset 4, where
// natural alignment could move it to 8.
struct QuorCLRuntimeParams {
    int PLTMFlagEncountered;
    double platform;
    int PLTMFlagParamsSet[1];

    int DEVFlagEncountered;
    double device;
    int DEVFlagParamsSet[1];

    int DTYPFlagEncountered;
    Handle deviceType;
    int DTYPFlagParamsSet[1];

    int SRCTFlagEncountered;
    Handle sourceText;
    int SRCTFlagParamsSet[1];

    int SRCBFlagEncountered;
    waveHndl sourceBinary;
    int SRCBFlagParamsSet[1];

    int KERNFlagEncountered;
    Handle kernelName;
    int KERNFlagParamsSet[1];

    int GSZEFlagEncountered;
    double globalSize0;
    double globalSize1;
    double globalSize2;
    // One entry per size, so the whole /GSZE group takes 4 + 3 x 8 + 3 x 4 = 40 bytes, from offset
    // 96 to 136 with 8-byte pointers.
    int GSZEFlagParamsSet[3];

    int WGRPFlagEncountered;
    double wgSize0;
    double wgSize1;
    double wgSize2;
    int WGRPFlagParamsSet[3];

    int MFLGFlagEncountered;
    waveHndl memoryFlagsWave;
    int MFLGFlagParamsSet[1];

    int ZFlagEncountered;
    double quiet;
    int ZFlagParamsSet[1];

    int dataWavesEncountered;
    // The array length is part of the layout: 12 handles of 8 bytes put dataWavesParamsSet at 212
    // + 96 = 308, and 12 of 4 bytes put it at 192 + 48 = 240.
    waveHndl dataWaves[kMaxDataWaves];
    int dataWavesParamsSet[kMaxDataWaves];

    int calledFromFunction;
    int calledFromMacro;
    void* threadInfo;
};

// The platform, device and type groups repeat those of QuorCLRuntimeParams name for name, because
// ReadPlatformFlag and ResolveDeviceFlags are templates that reach the fields by name in either
// record.
struct QuorCLCompileRuntimeParams {
    int PLTMFlagEncountered;
    double platform;
    int PLTMFlagParamsSet[1];

    int DEVFlagEncountered;
    double device;
    int DEVFlagParamsSet[1];

    int DTYPFlagEncountered;
    Handle deviceType;
    int DTYPFlagParamsSet[1];

    int DESTFlagEncountered;
    DataFolderAndName destination;
    int DESTFlagParamsSet[1];

    int ZFlagEncountered;
    double quiet;
    int ZFlagParamsSet[1];

    int programSourceEncountered;
    Handle programSource;
    int programSourceParamsSet[1];

    int calledFromFunction;
    int calledFromMacro;
    void* threadInfo;
};

struct QuorCLInfoRuntimeParams {
    int calledFromFunction;
    int calledFromMacro;
    void* threadInfo;
};

#pragma pack(pop)

// The fields the 64-bit and the 32-bit layouts place differently; the
// records' sizes are those of module/QuorCLIdentity.json, checked where the
// operations are registered.
#if ZEB_POINTER_BYTES == 8
static_assert(offsetof(QuorCLRuntimeParams, DTYPFlagParamsSet) == 44);
static_assert(offsetof(QuorCLRuntimeParams, GSZEFlagEncountered) == 96);
static_assert(offsetof(QuorCLRuntimeParams, dataWaves) == 212);
static_assert(offsetof(QuorCLRuntimeParams, dataWavesParamsSet) == 308);
static_assert(offsetof(QuorCLRuntimeParams, threadInfo) == 364);
static_assert(offsetof(QuorCLCompileRuntimeParams, destination) == 52);
static_assert(offsetof(QuorCLCompileRuntimeParams, DESTFlagParamsSet) == 92);
static_assert(offsetof(QuorCLCompileRuntimeParams, programSource) == 116);
static_assert(offsetof(QuorCLCompileRuntimeParams, threadInfo) == 136);
#else
static_assert(offsetof(QuorCLRuntimeParams, DTYPFlagParamsSet) == 40);
static_assert(offsetof(QuorCLRuntimeParams, GSZEFlagEncountered) == 80);
static_assert(offsetof(QuorCLRuntimeParams, dataWaves) == 192);
static_assert(offsetof(QuorCLRuntimeParams, dataWavesParamsSet) == 240);
static_assert(offsetof(QuorCLRuntimeParams, threadInfo) == 296);
static_assert(offsetof(QuorCLCompileRuntimeParams, destination) == 48);
static_assert(offsetof(QuorCLCompileRuntimeParams, DESTFlagParamsSet) == 84);
static_assert(offsetof(QuorCLCompileRuntimeParams, programSource) == 108);
static_assert(offsetof(QuorCLCompileRuntimeParams, threadInfo) == 124);
#endif
