// Compilation of OpenCL source text for one (platform, device) pair.
#pragma once

#include <string>
#include <vector>

// Builds the source in the pair's cached context and returns the device
// binary. The build log (line feeds turned into carriage returns) is left in
// buildLog even when the build fails. Throws QuorCLError when creating or
// building the program fails, QuorCLSilentRuntimeError when there is no binary.
std::vector<unsigned char> CompileSource(int platformIndex, int deviceIndex, std::string source,
                                         std::string& buildLog);
