/*
 * Captures the process's standard error around each test case and fails the case when the Oclgrind
 * diagnostics found there and the expected ones do not cover each other. A listener installed
 * during static initialisation starts the capture, then restores the descriptor, replays the text
 * and judges it. Expected texts come from two places: those the running case declares, forgotten
 * when the next case starts, and a table matched by case name that lasts for the whole program.
 * Both sit with the capture file in one state behind a mutex.
 */
#include "OclgrindDiagnostics.h"

#include <gtest/gtest.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>

namespace oclgrind {
namespace {

// capture is non-null only while a case is being captured, and savedStandardError is meaningful
// only then.
struct State {
    std::mutex mutex;
    std::vector<ExpectedDiagnostic> table;
    std::vector<std::string> declared;  // by the running case
    std::FILE* capture = nullptr;
    int savedStandardError = -1;
};

// Built on first use, because static initialisers of other source files may add their tables
// before this file's globals are initialised.
State& state() {
    static State s;
    return s;
}

bool NameMatches(const std::string& pattern, const std::string& name) {
    return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

// Read without moving the file offset, which fd 2 shares.
std::string ReadAll(std::FILE* file) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    // The bytes gathered so far are the next offset: 5000 bytes come as 4096 from 0 and 904 from
    // 4096, then a read of 0 ends the loop. An error ends it too, keeping what was read.
    while ((n = pread(fileno(file), buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

void FlushStandardError() {
    std::cerr.flush();
    std::fflush(stderr);
}

// Sends fd 2 of the whole process, so the driver's threads too, into a file
// for the length of each case; at the end puts it back, passes on what was
// written and judges the Oclgrind diagnostics in it.
class CaptureListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.declared.clear();
        // Text still buffered belongs before the case, so it must leave before fd 2 changes
        // target.
        FlushStandardError();
        s.capture = std::tmpfile();
        // Without a temporary file the case runs uncaptured, and OnTestEnd returns without judging
        // it.
        if (s.capture == nullptr) return;
        s.savedStandardError = dup(2);
        dup2(fileno(s.capture), 2);
    }

    void OnTestEnd(const ::testing::TestInfo& info) override {
        State& s = state();
        std::string text;
        std::vector<std::string> declared;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (s.capture == nullptr) return;
            FlushStandardError();
            text = ReadAll(s.capture);
            dup2(s.savedStandardError, 2);
            close(s.savedStandardError);
            std::fclose(s.capture);
            s.capture = nullptr;
            declared = s.declared;
            // For a parameterised case name() includes the parameter, giving names such as
            // "Transfers.bufferArgumentOfTheWord/word_0x02".
            const std::string name = std::string(info.test_suite_name()) + "." + info.name();
            for (const ExpectedDiagnostic& e : s.table)
                if (NameMatches(e.test, name)) declared.push_back(e.text);
        }
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);

        std::vector<bool> seen(declared.size(), false);
        std::ostringstream unexpected;
        for (const std::string& diagnostic : diagnosticsIn(text)) {
            bool expected = false;
            // There is no early exit, so one diagnostic marks each text it holds, and one text may
            // cover several diagnostics.
            for (std::size_t k = 0; k < declared.size(); ++k)
                if (diagnostic.find(declared[k]) != std::string::npos) expected = seen[k] = true;
            if (!expected) unexpected << diagnostic << "\n";
        }
        // A failure added here still belongs to the case: the result printer
        // hears of the case's end after this listener.
        if (!unexpected.str().empty())
            ADD_FAILURE() << "Oclgrind diagnostics the case does not expect:\n" << unexpected.str();
        for (std::size_t k = 0; k < declared.size(); ++k)
            if (!seen[k]) ADD_FAILURE() << "no Oclgrind diagnostic holding \"" << declared[k] << "\"";
    }
};

// Initialising this constant installs the listener before main; the listener list takes ownership
// of the object.
const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CaptureListener);
    return true;
}();

}  // namespace

void expectDiagnostic(const std::string& text) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.declared.push_back(text);
}

std::string capturedErrorOutput() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.capture == nullptr) return "";
    FlushStandardError();
    return ReadAll(s.capture);
}

std::vector<std::string> diagnosticsIn(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    auto startsWith = [](const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; };

    std::vector<std::string> diagnostics;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool heading = !lines[i].empty() && lines[i][0] != '\t';
        const bool oclgrindBlock = i + 1 < lines.size() &&
                                   (startsWith(lines[i + 1], "\tKernel: ") ||
                                    startsWith(lines[i + 1], "\tFunction: "));
        if (!heading || !(oclgrindBlock || startsWith(lines[i], "Oclgrind"))) continue;
        std::string block = lines[i];
        while (i + 1 < lines.size() && startsWith(lines[i + 1], "\t")) block += "\n" + lines[++i];
        diagnostics.push_back(block);
    }
    return diagnostics;
}

// Returns true so that a namespace-scope constant can make the call from its initialiser. Tables
// from several callers add up.
bool registerExpectedDiagnostics(const std::vector<ExpectedDiagnostic>& table) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.table.insert(s.table.end(), table.begin(), table.end());
    return true;
}

}  // namespace oclgrind
