// Lines run on several host threads at once while the calling thread sends
// the host's cleanup message (12) again and again until they are done: the
// mix that the process-wide caches must survive.
#pragma once

#include <gtest/gtest.h>
#include <quorhost/Host.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Thread t runs `runs` lines, lineOf(t, r) for r = 0, 1, ..., in the data
// folder root:t<t> (made by the caller); the calling thread waits `pause`
// between two cleanup messages. Returns each thread's result codes, in order.
inline std::vector<std::vector<int>> RunWithCleanupsBetween(
    quorhost::Host& host, int threads, int runs, const std::function<std::string(int, int)>& lineOf,
    std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    std::atomic<int> running{threads};
    std::vector<std::vector<int>> codes(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            host.setDataFolder("root:t" + std::to_string(t));
            for (int r = 0; r < runs; ++r) codes[t].push_back(host.run(lineOf(t, r)));
            --running;
        });
    }
    while (running > 0) {
        EXPECT_EQ(host.sendMessage(12), 0);
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
        else
            std::this_thread::yield();
    }
    for (std::thread& worker : workers) worker.join();
    return codes;
}
