// QuorCL: runs one kernel over 1 to kMaxDataWaves data waves.
#pragma once

#include "operations/QuorCLRuntimeParams.h"

// The operation: the record checked, the kernel run, the result answered.
int ExecuteQuorCL(QuorCLRuntimeParams* p);
