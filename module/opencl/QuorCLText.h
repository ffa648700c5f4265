// Text as OpenCL and its C strings read it: up to its first zero byte (all of
// it where it holds none). A program's source is built, and a driver's text
// answer read, that far.
#pragma once

#include <string_view>

inline std::string_view UpToFirstZeroByte(std::string_view text) {
    return text.substr(0, text.find('\0'));
}
