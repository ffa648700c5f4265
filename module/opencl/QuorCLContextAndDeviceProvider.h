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
    // QuorCLExplainedRuntimeError for a platform index outside the platform
    // list, with the index and the number of platforms.
    void getContextForPlatformAndDevice(int platformIndex, int deviceIndex, cl::Context& context,
                                        cl::Device& device);
    // Whether the pair's driver is on the list of those whose OpenCL work
    // runs serialised (QuorCLSerialisedDrivers.h), read from the platform's
    // name when its context is made; the context is made here when it is not
    // yet, as above, with the same failures.
    bool runsSerialised(int platformIndex, int deviceIndex);

private:
    // The index of the pair's entry, made when there is none; under the mutex.
    std::size_t findOrCreate(int platformIndex, int deviceIndex);

    // Destroyed in reverse: mutex, serialised, devices, contexts, keys.
    std::vector<QuorCLDeviceKey> keys;
    std::vector<cl::Context> contexts;
    std::vector<cl::Device> devices;
    std::vector<bool> serialised;
    std::mutex mutex;
};

extern QuorCLContextAndDeviceProvider contextAndDeviceProvider;
