// QuorCL: runs one kernel over 1 to kMaxDataWaves data waves.
#pragma once

#include "operations/QuorCLRuntimeParams.h"

int ExecuteQuorCL(QuorCLRuntimeParams* p);
