// QuorCL: runs one kernel, from source text or from a compiled binary, over
// 1 to kMaxDataWaves data waves.
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "zeb/ZEBSupport.h"
#include "zeb/ZEBTypeCodes.h"
#include "zeb/ZEBWaveAccess.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLOutcomeExceptions.h"
#include "operations/QuorCL.h"
#include "operations/QuorCLEngine.h"
#include "operations/QuorCLExplanations.h"
#include "operations/QuorCLOperationBoundary.h"
#include "operations/QuorCLRunExplanations.h"
#include "operations/QuorCLQuiet.h"
#include "operations/QuorCLRounding.h"
#include "operations/QuorCLStringHelpers.h"
#include "operations/QuorCLTargetFlags.h"

namespace {

const char kNoGlobalSizeMessage[] = "A global size must be specified (/GSZE flag)\r";
const char kBothSourcesMessage[] =
    "/SRCT and /SRCB were both given: give the source text or the binary, not both";

std::string FlagCountMessage(waveHndl flagsWave, std::size_t words, std::size_t waves) {
    const std::string name = QuotedWaveName(flagsWave);
    return "The /MFLG wave " + (name.empty() ? "" : name + " ") + "has " +
           Counted(words, "point") + " for " + Counted(waves, "data wave") +
           ": give one memory-flag word per data wave";
}

// Everything the checks derive for the engine.
struct KernelRun {
    QuorCLTarget target;
    bool fromSource = false;
    std::string source;
    // The /SRCB wave's own bytes, read in place for the length of the call.
    const unsigned char* binary = nullptr;
    std::size_t binaryLength = 0;
    waveHndl binaryWave = nullptr;
    std::string kernelName;
    cl::NDRange global;
    double globalAsGiven[3] = {0, 0, 0};
    bool globalFitsSizeType = true;
    cl::NDRange local;
    std::vector<int> memoryFlags;
    std::vector<waveHndl> waves;
    bool quiet = false;
};

// A one-dimensional wave's length; its dimensions are read first. A wave of
// zero points has no dimension size in its record, so the direct read counts
// no dimension where the host counts one of 0 points: both are one dimension.
int ReadOneDimension(waveHndl wave, QIndex* length) {
    int numDimensions = 0;
    QIndex sizes[kMaxDimensionsArray];
    if (const int code = MDGetWaveDimensions(wave, &numDimensions, sizes)) return code;
    if (numDimensions > 1) return kExpectedOneDimension;
    *length = sizes[0];
    return 0;
}

int ReadBinary(waveHndl wave, KernelRun* run) {
    if (WaveType(wave) != kInt8Type) return kExpectedSignedByteWave;
    QIndex length = 0;
    if (const int code = ReadOneDimension(wave, &length)) return code;
    run->binaryWave = wave;
    run->binary = static_cast<const unsigned char*>(WaveData(wave));
    run->binaryLength = static_cast<std::size_t>(length);
    return 0;
}

// A flag beyond the int range (or NaN) would saturate into a word with every
// bit set, and be judged as the word it never was.
std::string FlagOutOfRangeMessage(QIndex point) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "Memory flag at point %lld of the /MFLG wave must be a number from 0 to %d",
                  static_cast<long long>(point), std::numeric_limits<int>::max());
    return text;
}

int ReadMemoryFlags(waveHndl wave, std::vector<int>* flags) {
    if (WaveType(wave) & kComplexBit) return kComplexNotAllowed;
    QIndex length = 0;
    if (const int code = ReadOneDimension(wave, &length)) return code;
    flags->reserve(static_cast<std::size_t>(length));
    for (QIndex i = 0; i < length; ++i) {
        const QIndex index[1] = {i};
        double value[2] = {0, 0};
        if (const int code = MDGetNumericWavePointValue(wave, index, value)) return code;
        if (value[0] < 0) return kNegativeValue;
        if (!RoundsToAnInt(value[0])) throw QuorCLPrintedRuntimeError(FlagOutOfRangeMessage(i));
        flags->push_back(RoundToInt(value[0]));
    }
    return 0;
}

// Three non-negative sizes, all checked before any is converted.
int ReadRange(double s0, double s1, double s2, cl::NDRange* range) {
    if (s0 < 0 || s1 < 0 || s2 < 0) return kNegativeValue;
    *range = cl::NDRange(RoundToSize(s0), RoundToSize(s1), RoundToSize(s2));
    return 0;
}

// The checks in their fixed order; steps that may throw run inside the
// caller's handler. Returns a host error code, or 0 with the run filled in.
int CheckParameters(const QuorCLRuntimeParams& p, KernelRun* run) {
    constexpr QuorCLIndexSign sign = QuorCLIndexSign::kRefuseNegative;
    if (const int code = ReadPlatformFlag(p, sign, &run->target)) return code;
    if (const int code = ResolveDeviceFlags(p, sign, &run->target)) return code;
    // Read after the device is resolved, so a failure resolving /DTYP is never quiet.
    run->quiet = IsQuiet(p.ZFlagEncountered, p.ZFlagParamsSet[0], p.quiet);
    if (p.SRCTFlagEncountered) {
        if (p.sourceText == nullptr) return kNullTextHandle;
        run->source = GetStdStringFromHandle(p.sourceText);
        run->fromSource = true;
    }
    if (p.SRCBFlagEncountered) {
        if (p.sourceBinary == nullptr) return kNullWaveHandle;
        if (p.SRCTFlagEncountered) throw QuorCLExplainedRuntimeError(kBothSourcesMessage);
        if (const int code = ReadBinary(p.sourceBinary, run)) return code;
    }
    if (!p.SRCTFlagEncountered && !p.SRCBFlagEncountered) return kRequiredPartMissing;
    if (!p.KERNFlagEncountered) return kRequiredPartMissing;
    if (p.kernelName == nullptr) return kNullTextHandle;
    run->kernelName = GetStdStringFromHandle(p.kernelName);
    if (!p.GSZEFlagEncountered) {
        ZEBNotice(kNoGlobalSizeMessage);
        return kBadFlagCombinationOrMissing;
    }
    if (const int code = ReadRange(p.globalSize0, p.globalSize1, p.globalSize2, &run->global))
        return code;
    run->globalAsGiven[0] = p.globalSize0;
    run->globalAsGiven[1] = p.globalSize1;
    run->globalAsGiven[2] = p.globalSize2;
    run->globalFitsSizeType = RoundsToASize(p.globalSize0) && RoundsToASize(p.globalSize1) &&
                              RoundsToASize(p.globalSize2);
    if (p.WGRPFlagEncountered)
        if (const int code = ReadRange(p.wgSize0, p.wgSize1, p.wgSize2, &run->local)) return code;
    if (p.MFLGFlagEncountered) {
        if (p.memoryFlagsWave == nullptr) return kNullWaveHandle;
        if (const int code = ReadMemoryFlags(p.memoryFlagsWave, &run->memoryFlags)) return code;
    }
    if (!p.dataWavesEncountered) return kNoDataWaves;
    for (int i = 0; i < kMaxDataWaves && p.dataWavesParamsSet[i]; ++i) {
        waveHndl wave = p.dataWaves[i];
        if (wave == nullptr) return kNullWaveHandle;
        if (IsNonNumericWaveType(WaveType(wave))) return kNonNumericWave;
        run->waves.push_back(wave);
    }
    if (!run->memoryFlags.empty() && run->memoryFlags.size() != run->waves.size())
        throw QuorCLExplainedRuntimeError(
            FlagCountMessage(p.memoryFlagsWave, run->memoryFlags.size(), run->waves.size()));
    return 0;
}

// The run; its remarks are told after it unless the run is quiet.
void RunKernel(const KernelRun& run) {
    // Refused as OpenCL refuses a global size beyond the range of size_t: the
    // saturated size would otherwise launch that many work items wherever the
    // implementation does not check it (PoCL runs them).
    if (!run.globalFitsSizeType)
        throw QuorCLExplainedError(CL_INVALID_GLOBAL_WORK_SIZE,
                                   GlobalSizeBeyondTheAddressWidthLine(run.globalAsGiven));
    const QuorCLTarget& target = run.target;
    const QuorCLProgramBytes program =
        run.fromSource ? QuorCLProgramBytes::Source(run.source)
                       : QuorCLProgramBytes::Binary(run.binary, run.binaryLength);
    QuorCLArgumentRemarks remarks;
    DoOpenCLCalculation(target.platform, target.device, run.global, run.local, run.kernelName,
                        run.waves, run.memoryFlags, program, run.binaryWave, &remarks);
    if (!run.quiet) remarks.tell();
}

int WriteOutputs() {
    SetOperationNumVar("V_Flag", 0);
    return 0;
}

int AnswerOpenCLError(const QuorCLError& e, const std::string& explanation, const KernelRun& run) {
    NoticeOpenCLError("", e, explanation);
    SetOperationNumVar("V_Flag", e.code);
    return run.quiet ? 0 : kOpenCLFailure;
}

}  // namespace

int ExecuteQuorCL(QuorCLRuntimeParams* p) {
    KernelRun run;
    return RunOperation(
        QuorCLFailureReport::kByKind, run.quiet,
        [&] {
            if (const int code = CheckParameters(*p, &run)) return code;
            RunKernel(run);
            return WriteOutputs();
        },
        [&](const QuorCLError& e, const std::string& explanation) {
            return AnswerOpenCLError(e, explanation, run);
        });
}
