// Fixture: a host with the probe module loaded, and what the module reported back.
#pragma once

#include <quorhost/Host.h>
#include <quorhost/HostServices.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace quorhost::test {

// Gives a test a newly built Host with the module at QH_PROBE_PLUGIN loaded, and turns a QHProbe
// command into numbers and text to compare. SetUp loads with default options; calling load again
// with others replaces the host, so waves and handles taken from the old one are gone. probe must
// run first, since value, imag and text only read the output variables as they stand.
inline const char* probePath() { return QH_PROBE_PLUGIN; }

class ProbeHost : public ::testing::Test {
protected:
    void SetUp() override { load(HostOptions{}); }
    void TearDown() override {
        memory::clearFaults();
        clock::releaseTickCount();
    }

    void load(HostOptions options) {
        // Destroys the old host before the next is constructed; make_unique alone would have both
        // alive until the assignment.
        host.reset();
        host = std::make_unique<Host>(options);
        report = host->load(probePath());
        ASSERT_TRUE(report.opened) << (report.errors.empty() ? "" : report.errors.front());
    }

    // The record the last execute function of `operation` received (copied into W_Record).
    ParamRecord received(const std::string& operation, const std::string& folder = "") {
        ParamRecord record = host->newRecord(operation);
        Handle w = host->wave(folder.empty() ? "W_Record" : folder + ":W_Record");
        EXPECT_NE(w, nullptr) << "the probe made no W_Record";
        if (w) {
            EXPECT_EQ(host->waveInfo(w).points, static_cast<QIndex>(record.size()));
            std::memcpy(record.data(), host->waveData(w), record.size());
        }
        return record;
    }

    // Runs QHProbe and returns V_Result.
    double probe(const std::string& args) {
        int rc = host->run("QHProbe " + args);
        EXPECT_EQ(rc, 0) << host->lastError();
        // A variable that is not set reads as -12345, which no expected result uses.
        return host->outputNumber("V_Result").value_or(-12345);
    }
    double value() const { return host->outputNumber("V_Value").value_or(-12345); }
    double imag() const { return host->outputNumber("V_Imag").value_or(-12345); }
    std::string text() const { return host->outputString("S_Value").value_or("<unset>"); }

    std::unique_ptr<Host> host;
    LoadReport report;
};

}  // namespace quorhost::test
