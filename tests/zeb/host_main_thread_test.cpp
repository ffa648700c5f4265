// The not-threadsafe alert as a user of the classic callback method meets it:
// an operation run on a host thread other than the main one sends its
// callbacks through the shared host record.
#include <gtest/gtest.h>
#include <quorhost/Host.h>
#include <quorhost/HostServices.h>

#include <string>

#include "HostTestSupport.h"

using namespace hosttest;

namespace {

// The first main-thread check on a classic callback is SetZEBResult's.
constexpr const char* kAlertText = "BUG: SetZEBResult is not threadsafe.\r";
constexpr uint32_t kSomeTime = 100000;      // ticks; well past the first minute
constexpr uint32_t kOneMinute = 3600;

class MainThreadAlert : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadModule(host).ok()) << Joined(host.loadReport().errors);
        host.makeWave("w", quorhost::abi::type::kFloat32, {4});
    }
    void TearDown() override { quorhost::clock::releaseTickCount(); }

    // Runs the notice line once on a new host thread; returns what went to stderr.
    std::string runOnSecondThread() {
        ::testing::internal::CaptureStderr();
        const auto results = host.runOnThreads(1, kNoticeLine);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(results.at(0).code, 3);
        return err;
    }

    quorhost::Host host{HostWith(Version(6, 2, 0), /*acceptThreadSafe=*/false)};
};

}  // namespace

TEST_F(MainThreadAlert, classicCallbacksOffTheMainThreadAlertOnceAMinute) {
    quorhost::clock::setTickCount(kSomeTime);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(host.run(kNoticeLine), 3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("Emergency"), std::string::npos);

    // Each classic callback runs three checks; two runs within the minute: one alert.
    const std::string err = runOnSecondThread() + runOnSecondThread();
    EXPECT_EQ(Occurrences(err, "Emergency"), 1) << err;
    EXPECT_EQ(Occurrences(err, kAlertText), 1) << err;
    // The routines went ahead: both notices reached the history.
    EXPECT_EQ(Occurrences(host.history(), kNoticeText), 3);

    quorhost::clock::setTickCount(kSomeTime + kOneMinute - 1);
    EXPECT_EQ(Occurrences(runOnSecondThread(), "Emergency"), 0);
    quorhost::clock::setTickCount(kSomeTime + kOneMinute);
    EXPECT_EQ(Occurrences(runOnSecondThread(), kAlertText), 1);
}

TEST(MainThread, threadSafeCallbacksOffTheMainThreadShowNoAlert) {
    quorhost::Host host(HostWith(Version(6, 2, 0), true));
    ASSERT_TRUE(LoadModule(host).ok()) << Joined(host.loadReport().errors);
    host.makeWave("w", quorhost::abi::type::kFloat32, {4});
    quorhost::clock::setTickCount(kSomeTime);

    ::testing::internal::CaptureStderr();
    const auto results = host.runOnThreads(2, kNoticeLine);
    const std::string err = ::testing::internal::GetCapturedStderr();
    quorhost::clock::releaseTickCount();

    for (const auto& r : results) EXPECT_EQ(r.code, 3);
    EXPECT_EQ(err.find("Emergency"), std::string::npos) << err;
    EXPECT_EQ(Occurrences(host.history(), kNoticeText), 2);
}
