// Where the module's code finds the host version on Windows: the fixed file
// version in the version block of the Quor64.exe that runs it. This test
// executable carries 6.0.0.0; the zeb_version_*_tests executables carry the
// others and load the module under each.
#include <gtest/gtest.h>

#include "zeb/ZEBPlatform.h"

TEST(HostVersionBlock, versionBlockOfTheHostExecutable) {
    EXPECT_EQ(LearnHostVersion(), 600);
}
