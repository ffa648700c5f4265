// The module's wiring point, the one place that sees all three layers: the
// entry the host calls first (ZEBMain), the table of the operations it
// registers, and the message handler that releases the OpenCL layer's queues
// at cleanup.
#include "opencl/QuorCLCommandQueueFactory.h"
#include "operations/Operations.h"
#include "zeb/ZEBOperation.h"
#include "zeb/ZEBSupport.h"

namespace {

constexpr int kMinimumHostVersion = 600;

// The host calls every execute function with an untyped record pointer.
template <typename Record, int (*Execute)(Record*)>
int ExecuteWithRecord(void* record) {
    return Execute(static_cast<Record*>(record));
}

// The three operations, in registration order.
const ZEBOperation kOperationTable[] = {
    {"QuorCL /PLTM=number:platform /DEV=number:device /DTYP=string:deviceType "
     "/SRCT=string:sourceText /SRCB=wave:sourceBinary /KERN=string:kernelName "
     "/GSZE={number:globalSize0, number:globalSize1, number:globalSize2} "
     "/WGRP={number:wgSize0, number:wgSize1, number:wgSize2} "
     "/MFLG=wave:memoryFlagsWave /Z[=number:quiet] wave[12]:dataWaves",
     "V_Flag;", "", sizeof(QuorCLRuntimeParams),
     ExecuteWithRecord<QuorCLRuntimeParams, ExecuteQuorCL>},
    {"QuorCLCompile /PLTM=number:platform /DEV=number:device /DTYP=string:deviceType "
     "/DEST=dataFolderAndName:destination /Z[=number:quiet] string:programSource ",
     "V_Flag", "S_BuildLog", sizeof(QuorCLCompileRuntimeParams),
     ExecuteWithRecord<QuorCLCompileRuntimeParams, ExecuteQuorCLCompile>},
    {"QuorCLInfo ", "", "", sizeof(QuorCLInfoRuntimeParams),
     ExecuteWithRecord<QuorCLInfoRuntimeParams, ExecuteQuorCLInfo>},
};

// The host calls this as a C function, so no exception may leave it; the
// answer is 0 for every message, whatever became of its work.
void ZEBEntry() {
    try {
        const int message = GetZEBMessage();
        if (message == kMessageCleanup) commandQueueFactory.deleteAllCommandQueues();
    } catch (...) {
    }
    SetZEBResult(0);
}

}  // namespace

ZEB_EXPORT int ZEBMain(Handle hostRecord) {
    ZEBInit(hostRecord);
    SetZEBEntry(ZEBEntry);
    if (quorVersion < kMinimumHostVersion) {
        SetZEBResult(kOldHostVersion);
        return 1;
    }
    for (const ZEBOperation& op : kOperationTable) {
        const int code = RegisterOperation(op.cmdTemplate, op.numVars, op.strVars,
                                           op.runtimeParamsSize, op.execute,
                                           kThreadsafeOperation);
        if (code != 0) {
            SetZEBResult(code);
            return 1;
        }
    }
    SetZEBResult(0);
    return 0;
}
