// A (platform index, device index) pair: the key of the context cache and of
// the queue pool, and the device part of the keys of the program cache and of
// the buffer pool.
#pragma once

#include <cstdint>

struct QuorCLDeviceKey {
    std::int32_t platformIndex;
    std::int32_t deviceIndex;

    bool operator==(const QuorCLDeviceKey& other) const {
        return platformIndex == other.platformIndex && deviceIndex == other.deviceIndex;
    }
};
