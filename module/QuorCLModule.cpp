// The module's wiring point, the one place that sees all three layers: the
// entry the host calls first (ZEBMain), which registers the operations of the
// table made from module/QuorCLIdentity.json (QuorCLRegistration.h), and the
// message handler that releases the OpenCL layer's idle queues and kept
// programs and kept buffers at cleanup.
#include "QuorCLRegistration.h"
#include "opencl/QuorCLBufferPool.h"
#include "opencl/QuorCLCommandQueueFactory.h"
#include "opencl/QuorCLProgramCache.h"
#include "zeb/ZEBSupport.h"

namespace {

// The host calls this as a C function, so no exception may leave it; the
// answer is 0 for every message, whatever became of its work.
void ZEBEntry() {
    try {
        const int message = GetZEBMessage();
        if (message == kMessageCleanup) {
            commandQueueFactory.deleteAllCommandQueues();
            programCache.deleteAllPrograms();
            bufferPool.deleteAllBuffers();
        }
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
