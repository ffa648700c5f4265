// QuorCLCompile: builds OpenCL source text for one platform and device and
// hands back the device binary in a signed 8-bit wave.
#include "operations/QuorCLCompile.h"

#include <cstring>
#include <string>
#include <vector>

#include "zeb/ZEBSupport.h"
#include "zeb/ZEBTypeCodes.h"
#include "zeb/ZEBWaveAccess.h"
#include "opencl/QuorCLError.h"
#include "operations/QuorCLCompileSource.h"
#include "operations/QuorCLMessages.h"
#include "operations/QuorCLOperationBoundary.h"
#include "operations/QuorCLQuiet.h"
#include "operations/QuorCLStringHelpers.h"
#include "operations/QuorCLTargetFlags.h"

namespace {

const char kDefaultDestination[] = "W_CompiledBinary";

// Everything the checks derive for the compiler, and the build log, which
// is handed back whether the build succeeds or not.
struct Compilation {
    QuorCLTarget target;
    DataFolderHandle folder = nullptr;
    char name[sizeof DataFolderAndName::name] = {};
    bool quiet = false;
    std::string source;
    std::string buildLog;
};

// The checks in their fixed order; quiet is read after the device is
// resolved, so a failure resolving /DTYP is never quiet. Returns a host error
// code, or 0 with the compilation filled in.
int CheckParameters(const QuorCLCompileRuntimeParams& p, Compilation* c) {
    constexpr QuorCLIndexSign sign = QuorCLIndexSign::kRoundAsGiven;
    if (const int code = ReadPlatformFlag(p, sign, &c->target)) return code;
    if (const int code = ResolveDeviceFlags(p, sign, &c->target)) return code;

    std::strcpy(c->name, kDefaultDestination);
    if (p.DESTFlagEncountered) {
        c->folder = p.destination.dfH;
        std::memcpy(c->name, p.destination.name, sizeof c->name);
        c->name[sizeof c->name - 1] = 0;
    }

    c->quiet = IsQuiet(p.ZFlagEncountered, p.ZFlagParamsSet[0], p.quiet);
    if (!p.programSourceEncountered || p.programSource == nullptr) return kRequiredPartMissing;
    c->source = GetStdStringFromHandle(p.programSource);
    return kNoError;
}

std::vector<unsigned char> Compile(Compilation& c) {
    return CompileSource(c.target.platform, c.target.device, c.source, c.buildLog);
}

// The binary wave is made only once the binary is complete.
int WriteOutputs(const Compilation& c, const std::vector<unsigned char>& binary) {
    waveHndl wave = nullptr;
    const QIndex sizes[2] = {static_cast<QIndex>(binary.size()), 0};
    if (const int code = MDMakeWave(&wave, c.name, c.folder, sizes, kInt8Type, 1)) return code;
    std::memcpy(WaveData(wave), binary.data(), binary.size());
    SetOperationNumVar("V_Flag", 0);
    SetOperationStrVar("S_BuildLog", c.buildLog.c_str());
    return 0;
}

int AnswerOpenCLError(const QuorCLError& e, const std::string& explanation, const Compilation& c) {
    SetOperationNumVar("V_Flag", e.code);
    SetOperationStrVar("S_BuildLog", c.buildLog.c_str());
    if (c.quiet) return 0;
    NoticeOpenCLError("\r", e, explanation);
    return kOpenCLFailure;
}

}  // namespace

int ExecuteQuorCLCompile(QuorCLCompileRuntimeParams* p) {
    Compilation c;
    return RunOperation(
        QuorCLFailureReport::kByKind, c.quiet,
        [&] {
            if (const int code = CheckParameters(*p, &c)) return code;
            const std::vector<unsigned char> binary = Compile(c);
            return WriteOutputs(c, binary);
        },
        [&](const QuorCLError& e, const std::string& explanation) {
            return AnswerOpenCLError(e, explanation, c);
        });
}
