// QuorCLCompile: builds source text and hands back the device binary.
#pragma once

#include "operations/QuorCLRuntimeParams.h"

// The operation: the record checked, the source built, the binary and log
// handed back, the result answered.
int ExecuteQuorCLCompile(QuorCLCompileRuntimeParams* p);
