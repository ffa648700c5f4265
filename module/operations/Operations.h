// The execute functions of the module's three operations. The host calls
// them on any thread; each returns 0 or a host error code and lets nothing
// escape.
#pragma once

#include "operations/QuorCLRuntimeParams.h"

int ExecuteQuorCL(QuorCLRuntimeParams* p);
int ExecuteQuorCLCompile(QuorCLCompileRuntimeParams* p);
int ExecuteQuorCLInfo(QuorCLInfoRuntimeParams* p);
