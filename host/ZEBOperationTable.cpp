/*
 * Builds the table that registration walks: each entry ties a command template and its output
 * variables to a record size and an execute function, and a wrapper gives the typed execute
 * functions the one untyped signature the host calls.
 */
#include "host/ZEBOperationTable.h"

#include "operations/Operations.h"

namespace {

// The host calls every execute function with an untyped record pointer.
template <typename Record, int (*Execute)(Record*)>
int ExecuteWithRecord(void* record) {
    // Nothing checks this cast. It holds only while a table entry names the same record type in
    // its sizeof, in the wrapper's first argument and in the function's parameter.
    return Execute(static_cast<Record*>(record));
}

}  // namespace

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

const int kNumOperations = sizeof kOperationTable / sizeof kOperationTable[0];
