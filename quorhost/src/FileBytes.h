// A whole file's bytes, read in one go.
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {

// The file's bytes, or nothing when it cannot be opened or read. One read
// call: a character-by-character copy of a module with debug information
// costs seconds in an unoptimised build, and a module is read at every load.
template <typename Byte = char>
std::optional<std::vector<Byte>> readFileBytes(const std::string& path) {
    static_assert(sizeof(Byte) == 1, "a byte type");
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    std::vector<Byte> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return bytes;
}

}  // namespace quorhost
