// The command-queue pool and its scoped borrower. The factory tests use a
// fresh QuorCLCommandQueueFactory; the borrower always goes to the module's
// commandQueueFactory, which every test empties first. Contexts come from the
// module's contextAndDeviceProvider, as in the module.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "opencl/QuorCLCommandQueueFactory.h"
#include "opencl/QuorCLContextAndDeviceProvider.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLOutcomeExceptions.h"
#include "support/TwoDeviceModuleTest.h"

namespace {

// Compared word for word with the text of the error that the factory raises.
const char kNoStorageMessage[] = "Returning command queue but no matching storage";

// Stays 0 if the query fails, which no test here accepts as a count.
cl_uint ReferenceCountOf(const cl::CommandQueue& queue) {
    cl_uint count = 0;
    clGetCommandQueueInfo(queue(), CL_QUEUE_REFERENCE_COUNT, sizeof count, &count, nullptr);
    return count;
}

// A queue the pool never made, on the pair's cached context.
cl::CommandQueue QueueMadeElsewhere(int platform, int device) {
    cl::Context context;
    cl::Device clDevice;
    // The local context wrapper ends with this function; the returned queue stays usable because
    // an OpenCL queue holds its own reference to its context.
    contextAndDeviceProvider.getContextForPlatformAndDevice(platform, device, context, clDevice);
    return cl::CommandQueue(context, clDevice);
}

// Two pools are in play: the fresh one held by the fixture, and the module-wide
// commandQueueFactory that the scoped borrower uses. The second outlives each test, so it is
// emptied on both sides of a test to keep idle queues from leaking into the next one.
class CommandQueuePool : public ::testing::Test {
protected:
    void SetUp() override {
        devices = PoclDevices();
        ASSERT_EQ(devices.size(), 2u) << "PoCL should offer two devices (pthread and basic)";
        commandQueueFactory.deleteAllCommandQueues();
        pool = std::make_unique<QuorCLCommandQueueFactory>();
        // Comes last so that the calls made while setting up are not counted in the test.
        cltest::reset();
    }
    void TearDown() override {
        // The pools let go of their queues before the layer is reset, so those releases do not
        // fall into the next test's tallies.
        pool.reset();
        commandQueueFactory.deleteAllCommandQueues();
        cltest::reset();
    }

    // The message of the logic error that returning `queue` raises, or "".
    std::string returnError(QuorCLCommandQueueFactory& factory, const cl::CommandQueue& queue,
                            int platform, int device) {
        try {
            factory.returnCommandQueue(queue, platform, device);
        } catch (const std::logic_error& e) {
            return e.what();
        }
        return "";
    }

    // Whether the pool knows the pair, seen from outside: returning a queue
    // to it is accepted (and the queue then joins the pair's idle list). The
    // probe is made on the pair's own device where there is one.
    bool isRegistered(int platform, int device) {
        // A pair such as (0, 2) or (1, 0) has no device to make a queue on, so its probe is made
        // on (0, 0). The pool is still asked about the pair as given.
        const bool exists = platform == 0 && device >= 0 && device < 2;
        const cl::CommandQueue probe =
            QueueMadeElsewhere(exists ? platform : 0, exists ? device : 0);
        // Asking changes the pool: for a known pair the probe becomes idle there and would be the
        // next queue lent. It also adds a clCreateCommandQueue call, so call counts must be read
        // before this or reset after it.
        return returnError(*pool, probe, platform, device).empty();
    }

    std::vector<cl_device_id> devices;
    std::unique_ptr<QuorCLCommandQueueFactory> pool;
};

TEST_F(CommandQueuePool, firstBorrowMakesOneQueueAndTheNextBorrowReusesIt) {
    const cl::CommandQueue queue = pool->getCommandQueue(0, 1);
    ASSERT_NE(queue(), nullptr);
    const std::vector<cltest::CallRecord> creations = cltest::callLog("clCreateCommandQueue");
    ASSERT_EQ(creations.size(), 1u);
    // Index 1 must select the second device; a pool that ignored the index would record the first.
    EXPECT_EQ(creations[0].fields.at("device"), cltest::addressOf(devices[1]));
    EXPECT_EQ(creations[0].fields.at("properties"), 0);

    pool->returnCommandQueue(queue, 0, 1);
    // The same handle comes back, and the creation count below stays at one.
    EXPECT_EQ(pool->getCommandQueue(0, 1)(), queue());
    EXPECT_EQ(cltest::callCount("clCreateCommandQueue"), 1u);
}

TEST_F(CommandQueuePool, firstBorrowRegistersThePairBeforeTheQueueComesBack) {
    const cl::CommandQueue lent = pool->getCommandQueue(0, 0);
    // The queue is still lent, so the pair must be known from the borrow itself. Otherwise the
    // first return would be refused.
    EXPECT_TRUE(isRegistered(0, 0));
    EXPECT_FALSE(isRegistered(0, 1));
}

TEST_F(CommandQueuePool, overlappingBorrowsMakeTwoQueuesLentLastReturnedFirst) {
    const cl::CommandQueue first = pool->getCommandQueue(0, 0);
    // The first queue is still out, so there is no idle one to lend and a second must be made.
    const cl::CommandQueue second = pool->getCommandQueue(0, 0);
    EXPECT_NE(first(), second());
    EXPECT_EQ(cltest::callCount("clCreateCommandQueue"), 2u);

    // Returned as first, second and lent again as second, first: the idle list works as a stack.
    pool->returnCommandQueue(first, 0, 0);
    pool->returnCommandQueue(second, 0, 0);
    EXPECT_EQ(pool->getCommandQueue(0, 0)(), second());
    EXPECT_EQ(pool->getCommandQueue(0, 0)(), first());
    EXPECT_EQ(cltest::callCount("clCreateCommandQueue"), 2u);
}

TEST_F(CommandQueuePool, idleQueuesAreKeptPerPair) {
    const cl::CommandQueue onFirst = pool->getCommandQueue(0, 0);
    const cl::CommandQueue onSecond = pool->getCommandQueue(0, 1);
    pool->returnCommandQueue(onFirst, 0, 0);
    pool->returnCommandQueue(onSecond, 0, 1);

    // Each pair gets its own queue back although the other pair's was returned later, so the stack
    // order holds within a pair and not across pairs.
    EXPECT_EQ(pool->getCommandQueue(0, 0)(), onFirst());
    EXPECT_EQ(pool->getCommandQueue(0, 1)(), onSecond());
    EXPECT_EQ(cltest::callCount("clCreateCommandQueue"), 2u);
}

TEST_F(CommandQueuePool, failingQueueCreationRegistersNothing) {
    // Only the first creation fails. The probe inside isRegistered and the later borrow also
    // create queues, and those must succeed.
    cltest::failCall("clCreateCommandQueue", 1, CL_OUT_OF_RESOURCES);
    try {
        pool->getCommandQueue(0, 0);
        ADD_FAILURE() << "no error raised";
    } catch (const QuorCLError& e) {
        EXPECT_EQ(e.code, CL_OUT_OF_RESOURCES);
    }
    // A pair registered before its queue exists would be accepted here.
    EXPECT_FALSE(isRegistered(0, 0));

    const cl::CommandQueue queue = pool->getCommandQueue(0, 0);
    EXPECT_TRUE(isRegistered(0, 0));
}

TEST_F(CommandQueuePool, unknownDeviceIsDeviceNotFoundAndRegistersNothing) {
    try {
        pool->getCommandQueue(0, 2);
        ADD_FAILURE() << "no error raised";
    } catch (const QuorCLError& e) {
        EXPECT_EQ(e.code, CL_DEVICE_NOT_FOUND);
    }
    EXPECT_THROW(pool->getCommandQueue(static_cast<int>(cltest::realPlatforms().size()), 0),
                 QuorCLExplainedRuntimeError);
    EXPECT_EQ(cltest::callCount("clCreateCommandQueue"), 0u);
    EXPECT_FALSE(isRegistered(0, 2));
}

TEST_F(CommandQueuePool, afterEmptyingANewQueueIsMadeOnTheSameContext) {
    const cl::CommandQueue before = pool->getCommandQueue(0, 0);
    const cl_context context = ContextOfQueue(before());
    pool->returnCommandQueue(before, 0, 0);
    const cl_command_queue oldHandle = before();

    cltest::reset();
    pool->deleteAllCommandQueues();
    // The local wrapper still holds the queue, which leaves exactly one reference once the pool
    // has dropped its own.
    EXPECT_EQ(ReferenceCountOf(before), 1u) << "the pool still holds the queue";
    EXPECT_FALSE(isRegistered(0, 0));

    // Needed because the probe in isRegistered has just created a queue; without the reset the
    // count below would be two.
    cltest::reset();
    const cl::CommandQueue after = pool->getCommandQueue(0, 0);
    EXPECT_EQ(cltest::callCount("clCreateCommandQueue"), 1u);
    // Emptying the pool drops queues only. The context stays cached in the provider, so the new
    // queue lands on the same one.
    EXPECT_EQ(cltest::callCount("clCreateContext"), 0u);
    EXPECT_EQ(ContextOfQueue(after()), context);
    EXPECT_NE(after(), oldHandle);  // both are alive, so the handles differ
}

TEST_F(CommandQueuePool, emptyingReleasesEveryIdleQueue) {
    {
        // Both are borrowed before either is returned, which forces two queues for the first pair;
        // with the one for the second pair that makes three.
        const cl::CommandQueue a = pool->getCommandQueue(0, 0);
        const cl::CommandQueue b = pool->getCommandQueue(0, 0);
        const cl::CommandQueue c = pool->getCommandQueue(0, 1);
        pool->returnCommandQueue(a, 0, 0);
        pool->returnCommandQueue(b, 0, 0);
        pool->returnCommandQueue(c, 0, 1);
    }
    // The wrappers are gone at the end of the scope, so these three references are the pool's own.
    EXPECT_EQ(cltest::liveObjects().queues, 3);
    pool->deleteAllCommandQueues();
    EXPECT_EQ(cltest::liveObjects().queues, 0);
}

TEST_F(CommandQueuePool, returningToAnUnknownPairRaisesALogicErrorAndKeepsNothing) {
    const cl::CommandQueue idle = pool->getCommandQueue(0, 0);
    pool->returnCommandQueue(idle, 0, 0);
    // Made outside the pool, so that the pair (0, 1) is not registered by a borrow.
    const cl::CommandQueue stranger = QueueMadeElsewhere(0, 1);

    // The first pair is a real device that was never borrowed, the second has no such platform and
    // the third a negative device index. All three must be refused alike, by lookup and not by
    // validity.
    for (const auto& pair : {std::pair{0, 1}, std::pair{1, 0}, std::pair{0, -1}}) {
        try {
            pool->returnCommandQueue(stranger, pair.first, pair.second);
            ADD_FAILURE() << "no error for " << pair.first << ", " << pair.second;
        } catch (const std::runtime_error&) {
            ADD_FAILURE() << "a runtime error, not a logic error";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), kNoStorageMessage);
        }
    }
    // After three refusals the test's wrapper must hold the only reference.
    EXPECT_EQ(ReferenceCountOf(stranger), 1u) << "the pool kept a reference";
    // The known pair is as it was.
    EXPECT_EQ(pool->getCommandQueue(0, 0)(), idle());
}

TEST_F(CommandQueuePool, destructionReleasesTheIdleQueues) {
    {
        const cl::CommandQueue a = pool->getCommandQueue(0, 0);
        const cl::CommandQueue b = pool->getCommandQueue(0, 1);
        pool->returnCommandQueue(a, 0, 0);
        pool->returnCommandQueue(b, 0, 1);
    }
    // Destroys the factory without emptying it first, so its destructor alone has to release both
    // queues.
    pool.reset();
    EXPECT_EQ(cltest::liveObjects().queues, 0);
}

// ---- the scoped borrower --------------------------------------------------

TEST_F(CommandQueuePool, borrowerLendsFromTheModulePoolAndGivesBack) {
    // Raw handles add no reference, so they can be compared after the borrowers are gone without
    // keeping the queues alive.
    cl_command_queue outerQueue = nullptr;
    cl_command_queue innerQueue = nullptr;
    {
        QuorCLCommandQueueProvider outer(0, 0);
        outerQueue = outer.commandQueue();
        EXPECT_EQ(outer.platformIndex, 0);
        EXPECT_EQ(outer.deviceIndex, 0);
        {
            // Overlaps the outer borrower on the same pair, so the pool has to make a second
            // queue.
            QuorCLCommandQueueProvider inner(0, 0);
            innerQueue = inner.commandQueue();
        }
        EXPECT_NE(innerQueue, outerQueue);
    }
    EXPECT_EQ(cltest::liveObjects().queues, 2);  // both idle in the pool
    // The outer borrower gave its queue back last.
    QuorCLCommandQueueProvider next(0, 0);
    // Returns went inner then outer, so the outer queue is on top of the stack and is lent first.
    EXPECT_EQ(next.commandQueue(), outerQueue);
    EXPECT_EQ(cltest::callCount("clCreateCommandQueue"), 2u);
}

TEST_F(CommandQueuePool, borrowerDropsItsQueueSilentlyWhenThePoolWasEmptied) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // The pool is emptied while the queue is lent, so the borrower's destructor gives it back to a
    // pair no longer known. The factory raises a logic error for that, and one escaping a
    // destructor would normally end the process.
    EXPECT_NO_THROW({
        QuorCLCommandQueueProvider borrower(0, 1);
        commandQueueFactory.deleteAllCommandQueues();
    });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cltest::liveObjects().queues, 0) << "the dropped queue was not released";

    // The pair is not registered again by the drop: the next borrow makes a queue.
    { QuorCLCommandQueueProvider borrower(0, 1); }
    // One creation for each of the two borrows. Had the dropped queue been kept, the second borrow
    // would have reused it and the count would be one.
    EXPECT_EQ(cltest::callCount("clCreateCommandQueue"), 2u);
    // The second borrower returned its queue in the normal way, so it sits idle in the pool.
    EXPECT_EQ(cltest::liveObjects().queues, 1);
}

TEST_F(CommandQueuePool, borrowerThatCannotBorrowHasNothingToGiveBack) {
    // The constructor throws, and C++ runs no destructor for an object whose constructor failed,
    // so no return is attempted.
    cltest::failCall("clCreateCommandQueue", 1, CL_OUT_OF_HOST_MEMORY);
    try {
        QuorCLCommandQueueProvider borrower(0, 0);
        ADD_FAILURE() << "no error raised";
    } catch (const QuorCLError& e) {
        EXPECT_EQ(e.code, CL_OUT_OF_HOST_MEMORY);
    }
    EXPECT_EQ(cltest::liveObjects().queues, 0);
    // Refused because the failed borrow left the pair (0, 0) unregistered in the module's pool.
    EXPECT_THROW(commandQueueFactory.returnCommandQueue(QueueMadeElsewhere(0, 0), 0, 0),
                 std::logic_error);
}

}  // namespace
