// The host version as one number: major x 100 + minor x 10 + bug-fix level.
#pragma once

#include <cstdint>

// The first host version that offers the thread-safe callback method.
constexpr int kThreadsafeMethodHostVersion = 620;

// From the fixed file version of the host executable (Windows): the high and
// low 16 bits of its most significant word and the high 16 bits of the least
// significant one. No part is limited to one digit: 6.37.0 gives 970.
inline int HostVersionFromFileVersion(std::uint32_t versionMS, std::uint32_t versionLS) {
    const int major = static_cast<int>(versionMS >> 16);
    const int minor = static_cast<int>(versionMS & 0xFFFF);
    const int third = static_cast<int>(versionLS >> 16);
    return (major * 10 + minor) * 10 + third;
}

// From bytes 2 and 3 of the host's 'vers' resource (Mac): BCD digits.
inline int HostVersionFromVersBytes(std::uint8_t b2, std::uint8_t b3) {
    return (b3 >> 4) * 1000 + (b3 & 15) * 100 + (b2 >> 4) * 10 + (b2 & 15);
}
