// Texts that more than one operation prints, and the one way a runtime
// error's line, an OpenCL library's failure and an OpenCL status reach the
// history.
#pragma once

#include <cstdio>
#include <string>

#include "zeb/ZEBSupport.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLOutcomeExceptions.h"

inline constexpr char kDevAndDtypMessage[] = "Only one of the /DEV or /DTYP flags may be specified\r";

// The message as one line of its own, in one notice: the next line, or a
// message another thread prints at the same time, never runs into it.
inline void NoticeLine(const std::string& message) { ZEBNotice((message + "\r").c_str()); }

// "An OpenCL library failed unexpectedly in <call>\r": the driver threw a C++
// exception out of an OpenCL call, which has no status to report.
inline void NoticeLibraryFailure(const QuorCLLibraryFailure& failure) {
    NoticeLine(std::string("An OpenCL library failed unexpectedly in ") + failure.call);
}

// "OpenCL error code %d\r" with the status, after the operation's prefix
// (QuorCLCompile starts the line on a line of its own), then the explanation
// as a line of its own where there is one, in one notice.
inline void NoticeOpenCLError(const char* prefix, const QuorCLError& error,
                              const std::string& explanation) {
    char line[64];
    std::snprintf(line, sizeof line, "%sOpenCL error code %d\r", prefix,
                  static_cast<int>(error.code));
    ZEBNotice(explanation.empty() ? line : (line + explanation + "\r").c_str());
}
