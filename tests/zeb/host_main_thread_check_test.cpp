// CheckRunningInMainThread itself: its answer on and off the main thread, and
// the once-a-minute alert on the host's tick clock. The alert goes to stderr.
#include <gtest/gtest.h>
#include <quorhost/HostServices.h>

#include <string>
#include <thread>

#include "CoreHostTest.h"

using namespace hosttest;

namespace {

constexpr const char* kAlert = "BUG: SomeRoutine is not threadsafe.\r";

class MainThreadCheck : public CoreHostTest {
protected:
    void TearDown() override { quorhost::clock::releaseTickCount(); }

    // One check on a new thread at the given tick; returns whether it alerted.
    bool checkOffMainThreadAt(uint32_t ticks) {
        quorhost::clock::setTickCount(ticks);
        ::testing::internal::CaptureStderr();
        int result = -1;
        std::thread([&result] { result = CheckRunningInMainThread("SomeRoutine"); }).join();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0) << "at tick " << ticks;
        const int alerts = Occurrences(err, "Emergency");
        EXPECT_LE(alerts, 1) << err;
        if (alerts == 1) EXPECT_NE(err.find(kAlert), std::string::npos) << err;
        return alerts == 1;
    }
};

}  // namespace

TEST_F(MainThreadCheck, mainThreadPassesSilently) {
    quorhost::clock::setTickCount(100000);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CheckRunningInMainThread("SomeRoutine"), 1);
    EXPECT_EQ(RunningInMainThread(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(MainThreadCheck, otherThreadsAlertAtMostOnceAMinute) {
    struct Step {
        uint32_t ticks;
        bool alerts;
    };
    const Step steps[] = {
        {100, false},   // the first alert waits until the clock has reached a minute
        {3600, true},
        {3601, false},  // twice within the minute: one alert
        {7199, false},
        {7200, true},
        {7200, false},
    };
    for (const Step& s : steps) EXPECT_EQ(checkOffMainThreadAt(s.ticks), s.alerts) << "tick " << s.ticks;
}
