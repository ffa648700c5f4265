// QuorCLCompile: builds OpenCL source text for one platform and device and
// hands back the device binary in a signed 8-bit wave.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/ZEBSupport.h"
#include "host/ZEBTypeCodes.h"
#include "host/ZEBWaveAccess.h"
#include "opencl/QuorCLContextAndDeviceProvider.h"
#include "opencl/QuorCLError.h"
#include "operations/Operations.h"
#include "operations/QuorCLBuildLog.h"
#include "operations/QuorCLCompileSource.h"
#include "operations/QuorCLMessages.h"
#include "operations/QuorCLRounding.h"
#include "operations/QuorCLStringHelpers.h"

namespace {

const char kDefaultDestination[] = "W_CompiledBinary";

// The binaries of a built program, one per device. A binary whose query was
// refused stays empty, so nothing is ever copied from unwritten memory.
std::vector<std::vector<unsigned char>> QueryBinaries(const cl::Program& program) {
    std::vector<std::size_t> sizes;
    program.getInfo(CL_PROGRAM_BINARY_SIZES, &sizes);
    std::vector<std::vector<unsigned char>> binaries(sizes.size());
    std::vector<unsigned char*> pointers(sizes.size(), nullptr);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // The pointer is taken after the resize, which may move the storage. An entry left null
        // tells OpenCL to skip that device's binary.
        binaries[i].resize(sizes[i]);
        if (sizes[i] != 0) pointers[i] = binaries[i].data();
    }
    // This query fills an array of pointers, so the size passed is that of the pointer array and
    // not of the binaries. A refusal drops the whole list.
    if (!pointers.empty() &&
        clGetProgramInfo(program(), CL_PROGRAM_BINARIES, pointers.size() * sizeof(unsigned char*),
                         pointers.data(), nullptr) != CL_SUCCESS)
        binaries.clear();
    return binaries;
}

}  // namespace

std::vector<unsigned char> CompileSource(int platformIndex, int deviceIndex, std::string source,
                                         std::string& buildLog) {
    cl::Context context;
    cl::Device device;
    contextAndDeviceProvider.getContextForPlatformAndDevice(platformIndex, deviceIndex, context,
                                                            device);
    cl_int status = CL_SUCCESS;
    const cl::Program program(context, source, false, &status);
    ThrowIfCLError(status);

    // The C call reports a failed build as a code, so the log can be fetched before anything is
    // thrown. The string belongs to the caller, whose handler can still read it after the throw.
    // Without a device list the build covers the program's devices, and without a notify function
    // it ends before the call returns.
    buildLog.clear();
    const cl_int buildStatus = clBuildProgram(program(), 0, nullptr, nullptr, nullptr, nullptr);
    buildLog = GetBuildLogForHost(program, device);
    ThrowIfCLError(buildStatus);

    // The context holds one device, so the first binary is that device's.
    const std::vector<std::vector<unsigned char>> binaries = QueryBinaries(program);
    // For an empty list at(0) throws std::out_of_range, like the check below. That is not a
    // std::runtime_error, so ExecuteQuorCLCompile returns kRuntimeError without a notice.
    const std::vector<unsigned char>& first = binaries.at(0);
    if (first.empty()) throw std::out_of_range("no program binary");
    return first;
}

namespace {

int CompileToWave(const QuorCLCompileRuntimeParams& p, int platform, bool& quiet,
                  std::string& buildLog) {
    int device = 0;
    if (p.DEVFlagEncountered && p.DTYPFlagEncountered) {
        ZEBNotice(kDevAndDtypMessage);
        return kBadFlagCombinationOrMissing;
    }
    // The index comes from /DEV directly or from a search by type within the platform; with
    // neither flag it stays 0.
    if (p.DEVFlagEncountered) device = RoundToInt(p.device);
    if (p.DTYPFlagEncountered) {
        if (p.deviceType == nullptr) return kNullTextHandle;
        device = GetFirstDeviceOfType(platform, GetStdStringFromHandle(p.deviceType));
    }

    DataFolderHandle folder = nullptr;
    char name[sizeof p.destination.name];
    // The array has the size of the destination field, which must hold these 16 characters and the
    // zero.
    std::strcpy(name, kDefaultDestination);
    if (p.DESTFlagEncountered) {
        folder = p.destination.dfH;
        // The whole field is copied and its last byte forced to zero, so a name that fills it
        // loses one character instead of running on.
        std::memcpy(name, p.destination.name, sizeof name);
        name[sizeof name - 1] = 0;
    }

    // Set before compiling, because the caller's handler reads it after a throw.
    quiet = IsQuiet(p.ZFlagEncountered, p.ZFlagParamsSet[0], p.quiet);
    if (!p.programSourceEncountered || p.programSource == nullptr) return kRequiredPartMissing;
    const std::string source = GetStdStringFromHandle(p.programSource);
    const std::vector<unsigned char> binary = CompileSource(platform, device, source, buildLog);

    waveHndl wave = nullptr;
    // The 0 ends the dimensions: a 1000-byte binary makes a one-dimensional wave of 1000 points.
    // At one byte per point, the copy below fills it exactly.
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
        // The outputs are set before the quiet test. With e.code -11 a quiet call returns 0, and
        // V_Flag holding -11 shows the failure.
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
