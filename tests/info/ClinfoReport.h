// What the clinfo program says about the machine's OpenCL platforms and
// devices, read from its raw output: a second program to check the report by.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace info {

// Property name ("CL_DEVICE_NAME") to its value as clinfo prints it.
using ClinfoProperties = std::map<std::string, std::string>;

struct ClinfoPlatform {
    ClinfoProperties properties;
    std::vector<ClinfoProperties> devices;  // in enumeration order
};

struct ClinfoReport {
    std::vector<ClinfoPlatform> platforms;  // in enumeration order
    std::string error;                      // why clinfo could not be read; empty if it was
};

// Runs `clinfo --raw` in the calling process's environment; or, when
// QUORCL_CLINFO_RAW names a file, reads that file: the output of a run made
// outside a process that cannot start clinfo itself (a Windows test under wine).
ClinfoReport RunClinfo();
// Parses the raw output.
ClinfoReport ParseClinfoRaw(const std::string& text);

}  // namespace info
