// The host version as one number: the formulas of the Windows fixed file
// version and of the Mac 'vers' bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zeb/ZEBHostVersion.h"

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
