// The shared fixture of the module's functional tests: a stand-in host with
// the built module loaded, as the application would have it.
#pragma once

#include <gtest/gtest.h>
#include <quorhost/Host.h>

#include <string>

class ModuleTest : public ::testing::Test {
protected:
    explicit ModuleTest(quorhost::HostOptions options = {}) : host(options) {}

    void SetUp() override {
        const quorhost::LoadReport& report = host.load(QUORCL_MODULE_PATH);
        ASSERT_TRUE(report.ok()) << "module failed to load: ZEBMain returned "
                                 << report.zebMainReturn << ", result " << report.result;
    }

    // Runs one command line on the calling thread and returns its code.
    int run(const std::string& line) { return host.run(line); }

    quorhost::Host host;
};
