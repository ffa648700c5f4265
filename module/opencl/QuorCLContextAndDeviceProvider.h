// The process-wide cache of one OpenCL context per (platform, device) pair,
// with what the module asks of the pair's device once and keeps. Entries are
// only appended and live until the module is unloaded, so a reference to one
// stays valid; each context holds exactly its one device.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include "opencl/OpenCL.h"
#include "opencl/QuorCLDeviceKey.h"

// A device's answer asked at its first need and kept when the query
// succeeded. Threads that need it first at the same moment may each ask; they
// keep the same answer.
class QuorCLKeptDeviceAnswer {
public:
    bool known() const { return isKnown.load(std::memory_order_acquire); }
    cl_ulong value() const { return answer.load(std::memory_order_relaxed); }
    void keep(cl_ulong value) {
        answer.store(value, std::memory_order_relaxed);
        isKnown.store(true, std::memory_order_release);
    }

private:
    std::atomic<cl_ulong> answer{0};
    std::atomic<bool> isKnown{false};
};

// One pair's context and device, and the device's facts a run checks.
struct QuorCLDeviceContext {
    QuorCLDeviceKey key;
    cl::Context context;
    cl::Device device;
    // The pair's driver is on the list of those whose OpenCL work runs
    // serialised (QuorCLSerialisedDrivers.h), read from the platform's name
    // when the context is made.
    bool serialised = false;
    // Kept by whichever run asks first, through the shared reference.
    mutable QuorCLKeptDeviceAnswer localMemoryBytes;  // CL_DEVICE_LOCAL_MEM_SIZE
};

// The context cache: the context and device of every (platform, device) pair.
class QuorCLContextAndDeviceProvider {
public:
    // The pair's entry, its context made on the first request. The reference
    // is valid until the cache is destroyed. Throws QuorCLError, or
    // QuorCLExplainedRuntimeError for a platform index outside the platform
    // list, with the index and the number of platforms.
    const QuorCLDeviceContext& contextFor(int platformIndex, int deviceIndex);
    // The same pair's context and device as references of the caller's own.
    void getContextForPlatformAndDevice(int platformIndex, int deviceIndex, cl::Context& context,
                                        cl::Device& device);
    // Whether the pair's work runs serialised (see QuorCLDeviceContext), with
    // the failures of contextFor.
    bool runsSerialised(int platformIndex, int deviceIndex);

private:
    // The pair's entry, made when there is none; under the mutex.
    QuorCLDeviceContext& findOrCreate(int platformIndex, int deviceIndex);

    // Destroyed in reverse: mutex, then the entries. A deque: appending
    // leaves the references to earlier entries valid.
    std::deque<QuorCLDeviceContext> entries;
    std::mutex mutex;  // QuorCLLockOrder.h, 3
};

// CL_DEVICE_LOCAL_MEM_SIZE of the entry's device: asked once and kept; a
// query that fails throws QuorCLError and keeps nothing.
cl_ulong DeviceLocalMemoryBytes(const QuorCLDeviceContext& pair);

// The context cache.
extern QuorCLContextAndDeviceProvider contextAndDeviceProvider;
