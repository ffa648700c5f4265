// The bytes of the module's three resources, ID 1100, as the host reads them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace hosttest {

using Bytes = std::vector<unsigned char>;

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// The module's operations, in registration order.
inline const std::vector<std::string> kOperationNames = {"QuorCL", "QuorCLCompile", "QuorCLInfo"};

// The resources' sizes in bytes, counted by hand: a check of the lists below.
inline constexpr std::size_t kZEBIBytes = 10;
inline constexpr std::size_t kZEBCBytes = 39;  // the three names, 3 bytes after each, 1 at the end
inline constexpr std::size_t kSTRBytes = 91;

// 4, six zero bytes, minimum host version 600, little-endian.
inline const Bytes kZEBI = {0x04, 0x00, 0, 0, 0, 0, 0, 0, 0x58, 0x02};

// Each operation's name, a zero byte and the category word 0x8062; an empty name ends the list.
inline const Bytes kZEBC = [] {
    Bytes b;
    for (const std::string& name : kOperationNames) {
        Append(b, Text(name));
        Append(b, {0x00, 0x62, 0x80});
    }
    b.push_back(0x00);
    return b;
}();

// The messages of 10001 and 10002, each zero-terminated, then an empty one.
inline const Bytes kSTR = [] {
    Bytes b = Text("QuorCL requires Quor Pro 6.0 or later.");
    b.push_back(0);
    Append(b, Text("OpenCL returned an error (see command line output)"));
    b.push_back(0);
    b.push_back(0);
    return b;
}();

}  // namespace hosttest
