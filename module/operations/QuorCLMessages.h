// Texts that more than one operation prints, and the one way a runtime
// error's message reaches the history.
#pragma once

#include <stdexcept>
#include <string>

#include "zeb/ZEBSupport.h"

inline constexpr char kDevAndDtypMessage[] = "Only one of the /DEV or /DTYP flags may be specified\r";

// The message as one line of its own, in one notice: the next line, or a
// message another thread prints at the same time, never runs into it.
inline void NoticeRuntimeError(const std::runtime_error& error) {
    ZEBNotice((std::string(error.what()) + "\r").c_str());
}
