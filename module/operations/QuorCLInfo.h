// QuorCLInfo: the report of every OpenCL platform and device.
#pragma once

#include "operations/QuorCLRuntimeParams.h"

// A device wave's rows: one per reported property, labelled, then one left
// empty.
enum { kDeviceWaveRows = 28, kLabelledDeviceRows = kDeviceWaveRows - 1 };

// The operation: the report made, every failure a runtime error.
int ExecuteQuorCLInfo(QuorCLInfoRuntimeParams* p);
