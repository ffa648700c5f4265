// Where the module's code finds the host version on Linux: the four numbers
// the host executable exports.
#include <gtest/gtest.h>
#include <quorhost/Host.h>

#include <optional>

#include "HostTestSupport.h"
#include "zeb/ZEBPlatform.h"

using namespace hosttest;

TEST(HostVersionExports, numbersTheHostExecutableExports) {
    struct Case {
        std::optional<quorhost::HostVersion> version;
        int expected;
    };
    const Case cases[] = {
        {Version(5, 9, 9, 0), 599}, {Version(6, 0, 0, 0), 600}, {Version(6, 1, 9, 0), 619},
        {Version(6, 2, 0, 0), 620}, {Version(6, 3, 7, 2), 637}, {Version(6, 37, 0, 0), 970},
        {std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version->toString() : "none");
        quorhost::Host host(HostWith(c.version));
        EXPECT_EQ(LearnHostVersion(), c.expected);
    }
}
