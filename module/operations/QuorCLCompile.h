// QuorCLCompile: builds source text and hands back the device binary.
#pragma once

#include "operations/QuorCLRuntimeParams.h"

int ExecuteQuorCLCompile(QuorCLCompileRuntimeParams* p);
