// Whether the module keeps device buffers between runs in this process. The
// programs whose cases count buffers run twice: as they are, and with the
// pool off (QUORCL_BUFFER_POOL_BYTES=0, test names ending in ".poolOff"),
// where every run makes and releases its own buffers.
#pragma once

#include <cstdlib>
#include <string>

inline bool PoolKeepsBuffers() {
    const char* bound = std::getenv("QUORCL_BUFFER_POOL_BYTES");
    return bound == nullptr || std::string(bound) != "0";
}
