// The process-wide pool of idle command queues, one stack per
// (platform, device) pair, and the scoped borrower that lends one queue to
// one kernel run.
#pragma once

#include <mutex>
#include <vector>

#include "opencl/OpenCL.h"
#include "opencl/QuorCLDeviceKey.h"

// The queue pool: the idle command queues of every (platform, device) pair.
class QuorCLCommandQueueFactory {
public:
    // The most recently returned idle queue of the pair, or a new one on the
    // pair's cached context. The caller owns the returned reference.
    cl::CommandQueue getCommandQueue(int platformIndex, int deviceIndex);
    // Takes a leased queue back as the pair's most recent idle one. Throws
    // std::logic_error when the pair is not registered (the pool was
    // emptied while the queue was lent out); the queue is then not kept.
    void returnCommandQueue(cl::CommandQueue queue, int platformIndex, int deviceIndex);
    // Releases every idle queue and forgets every pair.
    void deleteAllCommandQueues();

private:
    // Destroyed in reverse: mutex, idle queues, keys.
    std::vector<QuorCLDeviceKey> keys;
    std::vector<std::vector<cl::CommandQueue>> idleQueues;
    std::mutex mutex;  // QuorCLLockOrder.h, 2
};

// The queue pool.
extern QuorCLCommandQueueFactory commandQueueFactory;

// A queue lease: one queue of the pool, lent to one kernel run for its scope.
class QuorCLCommandQueueProvider {
public:
    QuorCLCommandQueueProvider(int platformIndex, int deviceIndex);
    ~QuorCLCommandQueueProvider();
    QuorCLCommandQueueProvider(const QuorCLCommandQueueProvider&) = delete;
    QuorCLCommandQueueProvider& operator=(const QuorCLCommandQueueProvider&) = delete;

    std::int32_t platformIndex;
    std::int32_t deviceIndex;
    cl::CommandQueue commandQueue;
};
