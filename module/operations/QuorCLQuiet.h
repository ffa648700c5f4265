// The /Z flag of QuorCL and QuorCLCompile: whether OpenCL failures of the
// operation leave its result at 0.
#pragma once

// /Z alone means quiet; /Z=number means quiet unless the number is 0 (NaN is not 0).
inline bool IsQuiet(int flagEncountered, int valueGiven, double value) {
    if (!flagEncountered) return false;
    return !valueGiven || value != 0;
}
