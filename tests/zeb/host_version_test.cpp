// The host version as the loaded module learns it: what it loads under and
// when it asks for the thread-safe callback method. On Linux the host
// executable exports the four numbers of its version; on Windows the module
// reads the fixed file version of Quor64.exe, so there each version is an
// executable of its own whose version block names it, and runs only its case
// (QUORCL_HOST_FILE_VERSION_CASE).
#include <gtest/gtest.h>
#include <quorhost/Host.h>

#include <optional>
#include <string>
#include <vector>

#include "HostTestSupport.h"

using namespace hosttest;
namespace hostabi = quorhost::abi;

namespace {

struct VersionCase {
    const char* name;
    std::optional<quorhost::HostVersion> version;
    bool loads;          // 600 or later
    bool asksForMethod;  // 620 or later: callback 221
};

const VersionCase kVersionCases[] = {
    // name, version, loads, asksForMethod
    {"5.9.9.0", Version(5, 9, 9, 0), false, false},
    {"6.0.0.0", Version(6, 0, 0, 0), true, false},
    {"6.1.9.0", Version(6, 1, 9, 0), true, false},
    {"6.2.0.0", Version(6, 2, 0, 0), true, true},
    {"6.3.7.2", Version(6, 3, 7, 2), true, true},
    {"none", std::nullopt, false, false},
};

std::vector<VersionCase> CasesOfThisHost() {
#ifdef QUORCL_HOST_FILE_VERSION_CASE
    for (const VersionCase& c : kVersionCases)
        if (std::string(c.name) == QUORCL_HOST_FILE_VERSION_CASE) return {c};
    return {};
#else
    return {std::begin(kVersionCases), std::end(kVersionCases)};
#endif
}

}  // namespace

TEST(HostVersion, decidesLoadingAndTheCallbackMethod) {
    const std::vector<VersionCase> cases = CasesOfThisHost();
    ASSERT_FALSE(cases.empty()) << "no version case for this host executable";
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.name);
        quorhost::Host host(HostWith(c.version));
        const quorhost::LoadReport report = LoadModule(host);
        ASSERT_TRUE(report.opened) << Joined(report.errors);
        EXPECT_EQ(report.zebMainReturn, c.loads ? 0 : 1);
        EXPECT_EQ(report.result, c.loads ? 0 : 10001);
        EXPECT_EQ(host.operationNames().size(), c.loads ? 3u : 0u);
        EXPECT_EQ(CallbacksNumbered(host, hostabi::cb::kRegisterOperation).size(), c.loads ? 3u : 0u);
        EXPECT_EQ(CallbacksNumbered(host, hostabi::cb::kThreadSafeCallbacks).size(),
                  c.asksForMethod ? 1u : 0u);
        EXPECT_EQ(host.threadSafeCallbacks(), c.asksForMethod);
        // After 221 (always sent the classic way) every callback comes by the chosen method.
        for (const auto& e : host.callbackLog())
            if (e.number != hostabi::cb::kThreadSafeCallbacks) EXPECT_EQ(e.threadSafe, c.asksForMethod) << e.number;
        EXPECT_TRUE(host.protocolFaults().empty()) << Joined(host.protocolFaults());

        if (!c.loads) {
            ASSERT_FALSE(report.errors.empty());
            EXPECT_NE(report.errors.front().find("QuorCL requires Quor Pro 6.0 or later."), std::string::npos)
                << report.errors.front();
            // The message handler is installed all the same.
            EXPECT_EQ(host.sendMessage(0), 0);
            EXPECT_EQ(host.sendMessage(hostabi::msg::kCleanup), 0);
        }
    }
}
