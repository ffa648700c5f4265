#include "layer/OpenCLTestLayer.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Two real devices on one platform, for the tests of distinct devices.
    cltest::usePoclDevices("pthread basic");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
