// Error codes the module returns: the host's own numbers, and the module's
// codes 10000 + n, n being the position of the message in resource STR# 1100.
#pragma once

enum ZEBErrorCode : int {
    kNoError = 0,
    kNoByteSizeOrResizeFailed = 1,   // wave type without byte size; text handle resize failed
    kNoDataWaves = 2,
    kBadFlagCombinationOrMissing = 3,  // /DEV with /DTYP; no /GSZE
    kExpectedSignedByteWave = 16,
    kNegativeValue = 51,
    kNullTextHandle = 185,
    kBadMemoryFlags = 187,
    kUnknownNumberType = 190,
    kNullWaveHandle = 330,
    kNumericReadOfTextWave = 412,
    kIndexOutOfRange = 414,
    kExpectedOneDimension = 444,
    kComplexNotAllowed = 721,
    kNonNumericWave = 804,
    kNotMainThread = 978,
    kNoNumericData = 1252,
    kRuntimeError = 1506,
    kRequiredPartMissing = 1566,
    kStringTooLong = 2006,

    kFirstModuleError = 10000,
    kOldHostVersion = 10001,   // "QuorCL requires Quor Pro 6.0 or later."
    kOpenCLFailure = 10002,    // "OpenCL returned an error (see command line output)"
};
