// Ends the process when a test does not finish within a limit: a deadlock
// then fails the test with a report instead of hanging the suite. The report
// callback says how far each worker got.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace reliability {

class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::function<std::string()> progress)
        : thread([this, limit, progress] {
              std::unique_lock<std::mutex> lock(mutex);
              if (cv.wait_for(lock, limit, [this] { return done; })) return;
              std::fprintf(stderr, "watchdog: not finished after %lld s, assuming a deadlock\n%s\n",
                           static_cast<long long>(limit.count()), progress().c_str());
              std::fflush(stderr);
              std::abort();
          }) {}

    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        cv.notify_all();
        thread.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread thread;  // last: starts once the members it waits on exist
};

}  // namespace reliability
