/*
 * Turns the text printed by clinfo into platforms, each with its properties and its devices.
 * RunClinfo gets the text from a saved file or from a pipe and hands it to ParseClinfoRaw, which
 * matches it line by line against three patterns. If the text cannot be had, or names no platform,
 * the report's error says so.
 */
#include "ClinfoReport.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace info {

namespace {

// "  CL_PLATFORM_VENDOR      The pocl project": the platform list, one block per platform.
const std::regex kPlatformLine(R"(^  (CL_PLATFORM_\w+) +(.*)$)");
// "[POCL/*]    CL_PLATFORM_NAME   ...": the start of one platform's device list.
const std::regex kDeviceListStart(R"(^\[[^/\]]+/\*\] +CL_PLATFORM_NAME\b.*$)");
// "[POCL/0]    CL_DEVICE_NAME     pthread-...": a property of device 0.
const std::regex kDeviceLine(R"(^\[[^/\]]+/(\d+)\] +(CL_\w+) +(.*)$)");

}  // namespace

ClinfoReport ParseClinfoRaw(const std::string& text) {
    ClinfoReport report;
    std::istringstream lines(text);
    std::string line;
    int deviceListOf = -1;  // platform whose device list is being read
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, kPlatformLine)) {
            // The name line opens a new platform. A property ahead of it goes to the platform
            // before, or is dropped when there is none.
            if (m[1] == "CL_PLATFORM_NAME") report.platforms.emplace_back();
            if (!report.platforms.empty()) report.platforms.back().properties[m[1]] = m[2];
        } else if (std::regex_match(line, kDeviceListStart)) {
            // Device lists are paired with platforms by order alone: the first list start makes
            // this 0, the index of the first platform.
            ++deviceListOf;
        } else if (std::regex_match(line, m, kDeviceLine) && deviceListOf >= 0 &&
                   deviceListOf < static_cast<int>(report.platforms.size())) {
            auto& devices = report.platforms[deviceListOf].devices;
            const std::size_t device = std::stoul(m[1]);
            // Device 1 read before device 0 gives two entries, the first still empty.
            if (devices.size() <= device) devices.resize(device + 1);
            devices[device][m[2]] = m[3];
        }
    }
    if (report.platforms.empty()) report.error = "clinfo reported no platform";
    return report;
}

namespace {

ClinfoReport ReadSavedClinfo(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return ClinfoReport{{}, std::string("cannot read ") + path};
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    return ParseClinfoRaw(text);
}

}  // namespace

ClinfoReport RunClinfo() {
    if (const char* saved = std::getenv("QUORCL_CLINFO_RAW")) return ReadSavedClinfo(saved);
    FILE* pipe = popen("clinfo --raw 2>/dev/null", "r");
    if (pipe == nullptr) return ClinfoReport{{}, "cannot start clinfo"};
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    // This is a wait status, not the bare exit code: a shell that finds no clinfo exits with 127,
    // which Linux reports as 32512.
    const int status = pclose(pipe);
    if (status != 0)
        return ClinfoReport{{}, "clinfo --raw failed (status " + std::to_string(status) +
                                    "); scripts/install-deps.sh installs clinfo"};
    return ParseClinfoRaw(text);
}

}  // namespace info
