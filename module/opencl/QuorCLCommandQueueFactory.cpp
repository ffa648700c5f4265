#include "opencl/QuorCLCommandQueueFactory.h"

#include <stdexcept>
#include <utility>

#include "opencl/QuorCLContextAndDeviceProvider.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLLibraryCall.h"
#include "opencl/QuorCLSerialisedDrivers.h"

cl::CommandQueue QuorCLCommandQueueFactory::getCommandQueue(int platformIndex, int deviceIndex) {
    // Held for the whole borrow, the context cache's taken inside it
    // (QuorCLLockOrder.h).
    std::lock_guard<std::mutex> lock(mutex);
    const QuorCLDeviceKey key{platformIndex, deviceIndex};
    bool keyKnown = false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!(keys[i] == key)) continue;
        keyKnown = true;
        std::vector<cl::CommandQueue>& idle = idleQueues.at(i);
        if (!idle.empty()) {
            cl::CommandQueue queue = std::move(idle.back());
            idle.pop_back();
            return queue;
        }
    }

    const QuorCLDeviceContext& pair = contextAndDeviceProvider.contextFor(platformIndex, deviceIndex);
    cl_int status = CL_SUCCESS;
    cl::CommandQueue queue = CallOpenCL("clCreateCommandQueue", [&] {
        return cl::CommandQueue(pair.context, pair.device, 0, &status);
    });
    ThrowIfCLError(status);
    if (!keyKnown) {
        keys.push_back(key);
        idleQueues.emplace_back();
    }
    return queue;
}

void QuorCLCommandQueueFactory::returnCommandQueue(cl::CommandQueue queue, int platformIndex,
                                                   int deviceIndex) {
    std::lock_guard<std::mutex> lock(mutex);
    const QuorCLDeviceKey key{platformIndex, deviceIndex};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) {
            idleQueues.at(i).push_back(std::move(queue));
            return;
        }
    }
    throw std::logic_error("Returning command queue but no matching storage");
}

void QuorCLCommandQueueFactory::deleteAllCommandQueues() {
    std::vector<std::vector<cl::CommandQueue>> released;
    {
        std::lock_guard<std::mutex> lock(mutex);
        keys.clear();
        released.swap(idleQueues);
    }
    ReleaseUnderSerialisedLock(released);
}

QuorCLCommandQueueProvider::QuorCLCommandQueueProvider(int platformIndex, int deviceIndex)
    : platformIndex(platformIndex), deviceIndex(deviceIndex) {
    commandQueue = commandQueueFactory.getCommandQueue(platformIndex, deviceIndex);
}

QuorCLCommandQueueProvider::~QuorCLCommandQueueProvider() {
    try {
        commandQueueFactory.returnCommandQueue(std::move(commandQueue), platformIndex, deviceIndex);
    } catch (...) {
        // The pool was emptied while this queue was lent out: the queue is
        // simply released with the provider, as an idle queue would have been.
    }
}
