// Whether the module keeps device buffers between runs in this process. The
// programs whose cases count buffers run twice: as they are, and with the
// pool off (QUORCL_BUFFER_POOL_BYTES=0, test names ending in ".poolOff"),
// where every run makes and releases its own buffers.
#pragma once

#include <cstddef>
#include <optional>

#include "module/opencl/QuorCLSettings.h"

// The module keeps buffers unless its bound is set to 0, read as the module
// reads it.
inline bool PoolKeepsBuffers() {
    return ReadSizeSetting("QUORCL_BUFFER_POOL_BYTES") != std::optional<std::size_t>(0);
}
