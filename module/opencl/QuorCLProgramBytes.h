// What a program is made from: source text or a device binary, as a view of
// bytes the caller holds (a wave's own data, a string) for the length of the
// call. Nothing is copied until a program is built from them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct QuorCLProgramBytes {
    bool fromBinary;
    std::string_view bytes;

    static QuorCLProgramBytes Source(const std::string& text) { return {false, text}; }
    static QuorCLProgramBytes Binary(const unsigned char* data, std::size_t length) {
        return {true, std::string_view(reinterpret_cast<const char*>(data), length)};
    }
};
