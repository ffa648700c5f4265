// Choosing a device of a platform by its type.
#pragma once

#include <string>

// Index of the first device of the platform whose type equals the named one
// ("CPU", "GPU", "ACCELERATOR", any case). Throws QuorCLPrintedRuntimeError for an
// unknown name, a bad platform index or no such device, QuorCLError when
// OpenCL fails.
int GetFirstDeviceOfType(int platformIndex, const std::string& deviceType);
