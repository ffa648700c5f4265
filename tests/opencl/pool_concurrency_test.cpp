// The pool and the cache under many threads: borrowers on two pairs while the
// cleanup empties the pool again and again, and threads racing for new pairs
// of a fresh cache. Meant for a ThreadSanitizer build as much as a plain one.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "opencl/QuorCLCommandQueueFactory.h"
#include "opencl/QuorCLContextAndDeviceProvider.h"
#include "support/TwoDeviceModuleTest.h"

namespace {

// The queues lent out right now; a queue lent twice at once is a fault.
class LentQueues {
public:
    bool take(cl_command_queue queue) {
        std::lock_guard<std::mutex> lock(mutex_);
        return lent_.insert(queue).second;
    }
    void giveBack(cl_command_queue queue) {
        std::lock_guard<std::mutex> lock(mutex_);
        lent_.erase(queue);
    }

private:
    std::mutex mutex_;
    std::set<cl_command_queue> lent_;
};

cl_device_id DeviceOfQueue(cl_command_queue queue) {
    cl_device_id device = nullptr;
    clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof device, &device, nullptr);
    return device;
}

class PoolConcurrency : public ::testing::Test {
protected:
    void SetUp() override {
        devices = PoclDevices();
        ASSERT_EQ(devices.size(), 2u) << "PoCL should offer two devices (pthread and basic)";
        commandQueueFactory.deleteAllCommandQueues();
        cltest::reset();
    }
    void TearDown() override {
        commandQueueFactory.deleteAllCommandQueues();
        cltest::reset();
    }

    std::vector<cl_device_id> devices;
};

TEST_F(PoolConcurrency, borrowersOnManyThreadsWhileThePoolIsEmptied) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 100;
    // Borrowers go on until the pool was emptied this often under them.
    constexpr int kCleanups = 20;
    LentQueues lent;
    std::atomic<int> running{kThreads};
    std::atomic<int> cleanups{0};
    std::atomic<int> lentTwice{0}, wrongDevice{0}, failedFinish{0};

    std::vector<std::thread> borrowers;
    for (int t = 0; t < kThreads; ++t) {
        borrowers.emplace_back([&, t] {
            for (int round = 0; round < kRounds || cleanups < kCleanups; ++round) {
                const int device = (t + round) % 2;
                QuorCLCommandQueueProvider borrower(0, device);
                const cl_command_queue queue = borrower.commandQueue();
                if (!lent.take(queue)) ++lentTwice;
                if (DeviceOfQueue(queue) != devices[device]) ++wrongDevice;
                if (borrower.commandQueue.finish() != CL_SUCCESS) ++failedFinish;
                lent.giveBack(queue);
            }
            --running;
        });
    }
    while (running > 0) {
        commandQueueFactory.deleteAllCommandQueues();
        ++cleanups;
        std::this_thread::yield();
    }
    for (std::thread& t : borrowers) t.join();

    EXPECT_EQ(lentTwice, 0);
    EXPECT_EQ(wrongDevice, 0);
    EXPECT_EQ(failedFinish, 0);
    commandQueueFactory.deleteAllCommandQueues();
    EXPECT_GE(cltest::createdObjects().queues, 2);
    EXPECT_EQ(cltest::liveObjects().queues, 0) << "a queue was never released";
}

TEST_F(PoolConcurrency, threadsAskingForNewPairsShareOneContextPerPair) {
    constexpr int kThreads = 12;
    auto cache = std::make_unique<QuorCLContextAndDeviceProvider>();
    std::atomic<bool> go{false};
    std::vector<std::map<int, cl_context>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int device : {t % 2, 1 - t % 2}) {
                cl::Context context;
                cl::Device clDevice;
                cache->getContextForPlatformAndDevice(0, device, context, clDevice);
                seen[t][device] = context();
            }
        });
    }
    go = true;
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(cltest::callCount("clCreateContext"), 2u);
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]) << "thread " << t;
    cache.reset();
    EXPECT_EQ(cltest::liveObjects().contexts, 0);
}

// Borrowers that must create queues (taking the pool's lock, then the
// cache's) next to threads that only ask the cache: no lock-order inversion,
// and every new queue sits on the context the cache holds for its pair.
TEST_F(PoolConcurrency, borrowersAndCacheUsersTogether) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    cltest::repeatPlatformList(2);
    std::atomic<int> wrongContext{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const int platform = round % 2;
                const int device = (t / 2 + round) % 2;
                cl::Context context;
                cl::Device clDevice;
                contextAndDeviceProvider.getContextForPlatformAndDevice(platform, device, context,
                                                                        clDevice);
                if (t % 2 == 0) continue;
                QuorCLCommandQueueProvider borrower(platform, device);
                if (ContextOfQueue(borrower.commandQueue()) != context()) ++wrongContext;
                if (round % 10 == 0) commandQueueFactory.deleteAllCommandQueues();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrongContext, 0);
    commandQueueFactory.deleteAllCommandQueues();
    EXPECT_EQ(cltest::liveObjects().queues, 0);
}

}  // namespace
