// Operations run on many host threads at once.
#include "ProbeHost.h"

#include <quorhost/Errors.h>

#include <map>
#include <thread>

namespace quorhost::test {
namespace {

class Threads : public ProbeHost {};

// Each worker makes its own folder and then leaves its own mark in it: thread 3 makes a wave of 4
// points and sets V_Value to 3. A folder or variable shared between threads would show up as
// another thread's number.
TEST_F(Threads, EachThreadHasItsFolderAndOutputVariables) {
    constexpr int kThreads = 8;
    int codes[kThreads] = {};
    double seen[kThreads] = {};
    std::vector<std::thread> workers;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing i while the workers
        // run. Everything else is shared by reference, and each worker writes only its own element
        // of codes and seen, so no lock is needed.
        workers.emplace_back([&, i] {
            std::string folder = "root:t" + std::to_string(i);
            host->newDataFolder(folder);
            host->setDataFolder(folder);
            for (int round = 0; round < 20; ++round) {
                // The codes are ORed together, so a failure in one of the 20 rounds is still there
                // at the final check.
                codes[i] |= host->run("QHProbe /I={2,0} /N=" + std::to_string(i + 1) + " /T=\"w\" \"make\"");
                codes[i] |= host->run("QHProbe /N=" + std::to_string(i) + " /T=\"V_Value\" \"numvar\"");
                codes[i] |= host->run("QuorCLInfo");
            }
            // A missing variable gives -1, which is no thread's index; 0 would pass for thread 0.
            seen[i] = host->outputNumber("V_Value").value_or(-1);
        });
    }
    for (auto& w : workers) w.join();
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(codes[i], 0);
        EXPECT_EQ(seen[i], i);
        Handle w = host->wave("root:t" + std::to_string(i) + ":w");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(host->waveInfo(w).points, i + 1);
        EXPECT_NE(host->wave("root:t" + std::to_string(i) + ":W_Record"), nullptr);
    }
    EXPECT_FALSE(host->outputNumber("V_Value")) << "the main thread's variables were touched";
    for (const auto& e : host->callbackLog()) EXPECT_TRUE(e.threadSafe || e.number == 221);
    EXPECT_TRUE(host->protocolFaults().size() == 1) << "only the refused size of the probe's registration";
}

// A wave replaced while operations run keeps its old block until every
// operation that was running then has ended, not until no operation runs at
// all: operations overlapping without end on several threads would
// otherwise hold every block replaced meanwhile.
TEST_F(Threads, AReplacedWaveIsFreedWhenTheOperationsBeforeItHaveEnded) {
    for (const char* w : {"w1", "w2", "x"}) host->makeWave(w, 2, {1});
    auto waitUntilPrinted = [&](const std::string& text) {
        while (host->history().find(text) == std::string::npos) std::this_thread::yield();
    };
    // Each runs until its wave no longer has one point.
    std::thread first([&] { EXPECT_EQ(host->run("QHProbe /W=w1 /N=1 /T=\"first waits\" \"wait\""), 0); });
    waitUntilPrinted("first waits");
    host->makeWave("x", 2, {4});
    EXPECT_EQ(host->retiredWaveBlocks(), 1u) << "the first operation may hold x's old block";

    std::thread second([&] { EXPECT_EQ(host->run("QHProbe /W=w2 /N=1 /T=\"second waits\" \"wait\""), 0); });
    waitUntilPrinted("second waits");
    host->makeWave("w1", 2, {2});  // ends the first operation; both may hold w1's old block
    first.join();
    EXPECT_EQ(host->retiredWaveBlocks(), 1u) << "x's old block, replaced before the second began, is freed";

    host->makeWave("w2", 2, {2});  // ends the second
    second.join();
    EXPECT_EQ(host->retiredWaveBlocks(), 0u);
}

TEST_F(Threads, RunOnThreadsStartsInTheCallersFolderAndReportsEachThread) {
    host->newDataFolder("root:sub");
    host->setDataFolder("root:sub");
    // A plain new thread starts in root, so W_Record turning up in root:sub and not in root shows
    // that these threads took over the caller's folder.
    auto results = host->runOnThreads(6, "QHProbe /N=3 /T=\"V_Value\" \"numvar\"");
    ASSERT_EQ(results.size(), 6u);
    for (const auto& r : results) {
        EXPECT_EQ(r.code, 0) << r.error;
        EXPECT_EQ(r.numbers.at("V_Value"), 3);
        EXPECT_EQ(r.strings.at("S_Value"), "");
    }
    results = host->runOnThreads(3, "QuorCLCompile \"x\"");
    for (const auto& r : results) EXPECT_EQ(r.strings.at("S_BuildLog"), "log of x");
    EXPECT_NE(host->wave("root:sub:W_Record"), nullptr);
    EXPECT_EQ(host->wave("root:W_Record"), nullptr);
    results = host->runOnThreads(2, "QuorCL /KERN=\"fail:42\"");
    for (const auto& r : results) {
        EXPECT_EQ(r.code, 42);
        EXPECT_EQ(r.error, "QuorCL: error 42");
    }
}

TEST_F(Threads, OffTheMainThreadTheRecordSaysSo) {
    host->makeWave("a", 2, {1});
    std::thread([&] { EXPECT_EQ(host->run("QuorCL a"), 0); }).join();
    ParamRecord r = received("QuorCL");
    EXPECT_EQ(r.getInt("calledFromFunction"), 1);
    EXPECT_NE(r.getHandle("threadInfo"), nullptr);
}

// The system may give the second thread the id of the first, which has ended. State kept by id
// alone would then hand on the old V_Flag and folder.
TEST_F(Threads, ALaterThreadStartsFreshEvenWithAReusedId) {
    host->newDataFolder("root:sub");
    std::thread([&] {
        host->setOutputNumber("V_Flag", 1);
        host->setDataFolder("root:sub");
    }).join();
    // Both results start at values that fail the checks, so they pass only if the second thread
    // really wrote them.
    bool sawVariable = true;
    std::string folder;
    std::thread([&] {
        sawVariable = host->outputNumber("V_Flag").has_value();
        folder = host->currentDataFolder();
    }).join();
    EXPECT_FALSE(sawVariable);
    EXPECT_EQ(folder, "root");
}

TEST_F(Threads, ThreadsCommandRunsALineOnEveryThread) {
    ASSERT_EQ(host->run("Threads 4 QHProbe /N=1 /T=\"V_Value\" \"numvar\""), 0) << host->lastError();
    // All 3 threads fail with 7, and the command returns that code while its message counts the
    // failures.
    EXPECT_EQ(host->run("Threads 3 QuorCL /KERN=\"fail:7\""), 7);
    EXPECT_NE(host->lastError().find("3 of 3 threads failed"), std::string::npos) << host->lastError();
}

// Runs of the probe's notice (callback 8) per host thread that sent them.
std::map<std::thread::id, int> noticesPerThread(const Host& host) {
    std::map<std::thread::id, int> runs;
    for (const auto& e : host.callbackLog())
        if (e.number == 8) ++runs[e.thread];
    return runs;
}

TEST_F(Threads, RepeatedRunsShareTheThreadsStartedOnce) {
    struct Case {
        const char* line;
        int threads, runsEach;
    };
    const Case kCases[] = {
        // line, threads, runsEach
        {"Threads /R=5 3 QHProbe /T=\"x\\r\" \"notice\"", 3, 5},
        {"threads /r=1 2 QHProbe /T=\"x\\r\" \"notice\"", 2, 1},
        {"Threads 4 QHProbe /T=\"x\\r\" \"notice\"", 4, 1},
        {"Threads /R=runs 1 QHProbe /T=\"x\\r\" \"notice\"", 1, 7},
    };
    host->setNumber("runs", 7);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        host->clearCallbackLog();
        host->clearHistory();
        ASSERT_EQ(host->run(c.line), 0) << host->lastError();
        const auto runs = noticesPerThread(*host);
        EXPECT_EQ(static_cast<int>(runs.size()), c.threads) << "a thread for every line run, not one per thread";
        for (const auto& [thread, n] : runs) {
            EXPECT_NE(thread, std::this_thread::get_id());
            EXPECT_EQ(n, c.runsEach);
        }
        EXPECT_EQ(static_cast<int>(host->historyLines().size()), c.threads * c.runsEach);
    }
}

TEST_F(Threads, ARepeatingThreadStopsAtItsFirstFailure) {
    auto results = host->runOnThreads(3, "QuorCL /KERN=\"fail:7\"", 4);
    ASSERT_EQ(results.size(), 3u);
    for (const auto& r : results) {
        EXPECT_EQ(r.code, 7);
        EXPECT_EQ(r.runs, 1);
        EXPECT_EQ(r.error, "QuorCL: error 7");
    }
    results = host->runOnThreads(2, "QHProbe /N=3 /T=\"V_Value\" \"numvar\"", 6);
    for (const auto& r : results) {
        EXPECT_EQ(r.code, 0) << r.error;
        EXPECT_EQ(r.runs, 6);
        EXPECT_EQ(r.numbers.at("V_Value"), 3);
    }
    EXPECT_EQ(host->run("Threads /R=3 2 QuorCL /KERN=\"fail:9\""), 9);
    EXPECT_NE(host->lastError().find("2 of 2 threads failed, the first with QuorCL: error 9"), std::string::npos)
        << host->lastError();
}

TEST_F(Threads, ThreadsRefusesARunCountItCannotUse) {
    for (const char* line : {"Threads /R=0 2 QuorCLInfo", "Threads /R=-1 2 QuorCLInfo", "Threads /R=1.5 2 QuorCLInfo",
                             "Threads /R 2 QuorCLInfo", "Threads /Q=2 2 QuorCLInfo", "Threads /R=2 0 QuorCLInfo"}) {
        SCOPED_TRACE(line);
        host->clearCallbackLog();
        EXPECT_EQ(host->run(line), err::kSyntax) << host->lastError();
        EXPECT_TRUE(host->callbackLog().empty()) << "a thread ran the line";
    }
}

}  // namespace
}  // namespace quorhost::test
