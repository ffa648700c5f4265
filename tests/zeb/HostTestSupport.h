// Helpers of the host layer's tests: hosts of a chosen version and callback
// method, the callback log filtered by number, and raw access to the host
// record at the host's own offsets.
#pragma once

#include <gtest/gtest.h>
#include <quorhost/Abi.h>
#include <quorhost/Host.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace hosttest {

inline quorhost::HostOptions HostWith(std::optional<quorhost::HostVersion> version,
                                      bool acceptThreadSafe = true) {
    quorhost::HostOptions options;
    options.version = version;
    options.acceptThreadSafe = acceptThreadSafe;
    return options;
}

inline quorhost::HostVersion Version(uint16_t major, uint16_t minor, uint16_t bugFix,
                                     uint16_t build = 0) {
    return quorhost::HostVersion{major, minor, bugFix, build};
}

inline std::vector<quorhost::CallbackLogEntry> CallbacksNumbered(const quorhost::Host& host,
                                                                 int number) {
    std::vector<quorhost::CallbackLogEntry> out;
    for (const auto& e : host.callbackLog())
        if (e.number == number) out.push_back(e);
    return out;
}

// Callbacks whose first argument is the given handle (the wave queries).
inline std::vector<quorhost::CallbackLogEntry> CallbacksAbout(const quorhost::Host& host,
                                                              Handle handle) {
    std::vector<quorhost::CallbackLogEntry> out;
    for (const auto& e : host.callbackLog())
        if (!e.items.empty() && e.items[0] == reinterpret_cast<intptr_t>(handle)) out.push_back(e);
    return out;
}

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

inline int Occurrences(const std::string& text, const std::string& piece) {
    int n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

template <typename T>
T ReadRecord(Handle record, std::size_t offset) {
    T value;
    std::memcpy(&value, *record + offset, sizeof value);
    return value;
}

template <typename T>
void WriteRecord(Handle record, std::size_t offset, T value) {
    std::memcpy(*record + offset, &value, sizeof value);
}

inline void WriteRecordResult(Handle record, int64_t value) {
    if (quorhost::abi::kHostRecord.resultWidth == 8)
        WriteRecord<int64_t>(record, quorhost::abi::kHostRecord.result, value);
    else
        WriteRecord<int32_t>(record, quorhost::abi::kHostRecord.result, static_cast<int32_t>(value));
}

inline intptr_t RecordItem(Handle record, int i) {
    return ReadRecord<intptr_t>(record, quorhost::abi::kHostRecord.items + i * quorhost::abi::kSlot);
}

inline quorhost::LoadReport LoadModule(quorhost::Host& host) {
    return host.load(QUORCL_MODULE_PATH);
}

// A line that makes QuorCL print a message and return 3 before it touches
// OpenCL: one callback (8) and nothing else.
constexpr const char* kNoticeLine = "QuorCL /DEV=0 /DTYP=\"GPU\" w";
constexpr const char* kNoticeText = "Only one of the /DEV or /DTYP flags may be specified\r";

}  // namespace hosttest
