// The process-wide cache of one OpenCL context per (platform, device) pair.
// Entries are only appended; each context holds exactly its one device.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "opencl/OpenCL.h"
#include "opencl/QuorCLDeviceKey.h"

class QuorCLContextAndDeviceProvider {
public:
    // Fills context and device with shared references to the cached pair,
    // creating the context on the first request. Throws QuorCLError, or
    // std::out_of_range for a platform index outside the platform list.
    void getContextForPlatformAndDevice(int platformIndex, int deviceIndex, cl::Context& context,
                                        cl::Device& device);

private:
    // Destroyed in reverse: mutex, devices, contexts, keys.
    std::vector<QuorCLDeviceKey> keys;
    std::vector<cl::Context> contexts;
    std::vector<cl::Device> devices;
    std::mutex mutex;
};

extern QuorCLContextAndDeviceProvider contextAndDeviceProvider;
