// The host version as the loaded module learns it on Linux (the four numbers
// the host executable exports): what it loads under and when it asks for the
// thread-safe callback method.
#include <gtest/gtest.h>
#include <quorhost/Host.h>

#include <optional>
#include <string>

#include "HostTestSupport.h"

using namespace hosttest;

namespace {

struct VersionCase {
    const char* name;
    std::optional<quorhost::HostVersion> version;
    bool loads;          // 600 or later
    bool asksForMethod;  // 620 or later: callback 221
};

const VersionCase kVersionCases[] = {
    {"5.9.9.0", Version(5, 9, 9, 0), false, false},
    {"6.0.0.0", Version(6, 0, 0, 0), true, false},
    {"6.1.9.0", Version(6, 1, 9, 0), true, false},
    {"6.2.0.0", Version(6, 2, 0, 0), true, true},
    {"6.3.7.2", Version(6, 3, 7, 2), true, true},
    {"none", std::nullopt, false, false},
};

}  // namespace

TEST(Entry, hostVersionDecidesLoadingAndTheCallbackMethod) {
    for (const VersionCase& c : kVersionCases) {
        SCOPED_TRACE(c.name);
        quorhost::Host host(HostWith(c.version));
        const quorhost::LoadReport report = LoadModule(host);
        ASSERT_TRUE(report.opened) << Joined(report.errors);
        EXPECT_EQ(report.zebMainReturn, c.loads ? 0 : 1);
        EXPECT_EQ(report.result, c.loads ? 0 : 10001);
        EXPECT_EQ(host.operationNames().size(), c.loads ? 3u : 0u);
        EXPECT_EQ(CallbacksNumbered(host, quorhost::abi::cb::kThreadSafeCallbacks).size(),
                  c.asksForMethod ? 1u : 0u);
        EXPECT_EQ(host.threadSafeCallbacks(), c.asksForMethod);
    }
}
