// QuorCLCompile: builds OpenCL source text for one platform and device and
// hands back the device binary in a signed 8-bit wave.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "zeb/ZEBSupport.h"
#include "zeb/ZEBTypeCodes.h"
#include "zeb/ZEBWaveAccess.h"
#include "opencl/QuorCLDeviceSelection.h"
#include "opencl/QuorCLError.h"
#include "operations/Operations.h"
#include "operations/QuorCLCompileSource.h"
#include "operations/QuorCLMessages.h"
#include "operations/QuorCLRounding.h"
#include "operations/QuorCLStringHelpers.h"

namespace {

const char kDefaultDestination[] = "W_CompiledBinary";

int CompileToWave(const QuorCLCompileRuntimeParams& p, int platform, bool& quiet,
                  std::string& buildLog) {
    int device = 0;
    if (p.DEVFlagEncountered && p.DTYPFlagEncountered) {
        ZEBNotice(kDevAndDtypMessage);
        return kBadFlagCombinationOrMissing;
    }
    if (p.DEVFlagEncountered) device = RoundToInt(p.device);
    if (p.DTYPFlagEncountered) {
        if (p.deviceType == nullptr) return kNullTextHandle;
        device = GetFirstDeviceOfType(platform, GetStdStringFromHandle(p.deviceType));
    }

    DataFolderHandle folder = nullptr;
    char name[sizeof p.destination.name];
    std::strcpy(name, kDefaultDestination);
    if (p.DESTFlagEncountered) {
        folder = p.destination.dfH;
        std::memcpy(name, p.destination.name, sizeof name);
        name[sizeof name - 1] = 0;
    }

    quiet = IsQuiet(p.ZFlagEncountered, p.ZFlagParamsSet[0], p.quiet);
    if (!p.programSourceEncountered || p.programSource == nullptr) return kRequiredPartMissing;
    const std::string source = GetStdStringFromHandle(p.programSource);
    const std::vector<unsigned char> binary = CompileSource(platform, device, source, buildLog);

    waveHndl wave = nullptr;
    const QIndex sizes[2] = {static_cast<QIndex>(binary.size()), 0};
    if (const int code = MDMakeWave(&wave, name, folder, sizes, kInt8Type, 1)) return code;
    std::memcpy(WaveData(wave), binary.data(), binary.size());
    SetOperationNumVar("V_Flag", 0);
    SetOperationStrVar("S_BuildLog", buildLog.c_str());
    return 0;
}

}  // namespace

int ExecuteQuorCLCompile(QuorCLCompileRuntimeParams* p) {
    std::string buildLog;
    bool quiet = false;
    const int platform = p->PLTMFlagEncountered ? RoundToInt(p->platform) : 0;
    try {
        return CompileToWave(*p, platform, quiet, buildLog);
    } catch (int code) {
        return code;
    } catch (const QuorCLError& e) {
        SetOperationNumVar("V_Flag", e.code);
        SetOperationStrVar("S_BuildLog", buildLog.c_str());
        if (quiet) return 0;
        char line[64];
        std::snprintf(line, sizeof line, "\rOpenCL error code %d\r", static_cast<int>(e.code));
        ZEBNotice(line);
        return kOpenCLFailure;
    } catch (const std::runtime_error& e) {
        NoticeRuntimeError(e);
        return kRuntimeError;
    } catch (...) {
        return kRuntimeError;
    }
}
