// The module in the stand-in host with its OpenCL calls going through the
// test layer, which starts transparent; the first real device and a run of
// QuorCLInfo that reads its column back.
#pragma once

#include <quorhost/HostServices.h>

#include "ReportWaves.h"
#include "layer/OpenCLTestLayer.h"
#include "support/ModuleTest.h"

namespace info {

class InfoLayerTest : public ModuleTest {
protected:
    void SetUp() override {
        cltest::reset();
        ModuleTest::SetUp();
        if (HasFatalFailure()) return;
        const std::vector<cl_platform_id> platforms = cltest::realPlatforms();
        ASSERT_FALSE(platforms.empty());
        platform = platforms.front();
        const std::vector<cl_device_id> devices = cltest::realDevices(platform);
        ASSERT_FALSE(devices.empty());
        device = devices.front();
    }

    int runInfo() { return run("QuorCLInfo"); }

    // Runs QuorCLInfo, which must succeed, and returns column 0 of M_OpenCLDevices0.
    std::vector<std::string> reportedFirstDevice() {
        const int code = runInfo();
        EXPECT_EQ(code, 0) << host.lastError();
        Handle wave = host.wave(deviceWaveName(0));
        if (code != 0 || wave == nullptr || columnCount(host, wave) < 1) {
            ADD_FAILURE() << "no column for the first device";
            return std::vector<std::string>(kDeviceWaveRows, "<no report>");
        }
        return column(host, wave, 0);
    }

    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
};

}  // namespace info
