// The module's entry point and message handler.
#include "host/ZEBOperationTable.h"
#include "host/ZEBSupport.h"
#include "opencl/QuorCLCommandQueueFactory.h"

namespace {

constexpr int kMinimumHostVersion = 600;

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
    for (int i = 0; i < kNumOperations; ++i) {
        const ZEBOperation& op = kOperationTable[i];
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
