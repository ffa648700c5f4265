// The host version as one number: the formulas of the Windows fixed file
// version and of the Mac 'vers' bytes, and the Linux mechanism that reads the
// four numbers the host executable exports.
#include <gtest/gtest.h>
#include <quorhost/Host.h>

#include <optional>
#include <string>

#include "HostTestSupport.h"
#include "host/ZEBHostVersion.h"
#include "host/ZEBPlatform.h"

using namespace hosttest;

TEST(HostVersionFormula, fixedFileVersion) {
    struct Case {
        uint16_t major, minor, bugFix, build;
        int expected;
    };
    const Case cases[] = {
        {6, 3, 7, 2, 637},
        {6, 37, 0, 0, 970},  // no part is limited to one digit
        {6, 2, 2, 0, 622},
        {6, 0, 0, 9, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "." +
                     std::to_string(c.bugFix) + "." + std::to_string(c.build));
        const uint32_t mostSignificant = (uint32_t{c.major} << 16) | c.minor;
        const uint32_t leastSignificant = (uint32_t{c.bugFix} << 16) | c.build;
        EXPECT_EQ(HostVersionFromFileVersion(mostSignificant, leastSignificant), c.expected);
    }
}

TEST(HostVersionFormula, versResourceBytes) {
    EXPECT_EQ(HostVersionFromVersBytes(0x20, 0x06), 620);
    EXPECT_EQ(HostVersionFromVersBytes(0x37, 0x06), 637);
}

TEST(HostVersionFormula, linuxHostExportsItsVersion) {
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
