// The module on several real OpenCL implementations at once, as on a machine
// with more than one vendor installed: every platform by its index, the
// device types each answers to, the context cache and the queue pool keeping
// one entry per pair, compiled binaries on their own vendor and on another,
// and two host threads on two vendors at the same time.
#include <gtest/gtest.h>

#include <CL/cl.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "layer/OpenCLTestLayer.h"
#include "support/BufferPoolMode.h"
#include "support/ModuleTest.h"
#include "support/RunWithCleanups.h"

namespace {

constexpr int kFloat32 = 2;
constexpr int kPoints = 8;

const char kAddOne[] = "kernel void addOne(global float* a) { a[get_global_id(0)] += 1.0f; }\n";

cl_device_type DeviceType(cl_device_id device) {
    cl_device_type type = 0;
    clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof type, &type, nullptr);
    return type;
}

// The platforms the vendors set-up installed, by the names it gives in
// QUORCL_VENDOR_PLATFORMS, with their index in the loader's list.
struct Vendor {
    std::string name;
    int index = -1;
    cl_platform_id platform = nullptr;
};

std::vector<Vendor> InstalledVendors() {
    std::vector<Vendor> vendors;
    const char* names = std::getenv("QUORCL_VENDOR_PLATFORMS");
    if (names == nullptr) return vendors;
    const std::vector<cl_platform_id> platforms = cltest::realPlatforms();
    std::istringstream list(names);
    for (std::string name; std::getline(list, name, ',');) {
        Vendor vendor{name};
        for (std::size_t i = 0; i < platforms.size(); ++i)
            if (cltest::platformName(platforms[i]) == name) {
                vendor.index = static_cast<int>(i);
                vendor.platform = platforms[i];
            }
        vendors.push_back(vendor);
    }
    return vendors;
}

class VendorPlatforms : public ModuleTest {
protected:
    void SetUp() override {
        vendors = InstalledVendors();
        ASSERT_GE(vendors.size(), 2u) << "QUORCL_VENDOR_PLATFORMS names the installed platforms";
        for (const Vendor& vendor : vendors)
            ASSERT_GE(vendor.index, 0) << "no platform named \"" << vendor.name << "\"";
        ModuleTest::SetUp();
        if (HasFatalFailure()) return;
        host.setString("src", kAddOne);
        cltest::reset();
    }

    const Vendor& vendor(const std::string& name) const {
        for (const Vendor& v : vendors)
            if (v.name == name) return v;
        throw std::out_of_range(name);
    }

    // A wave "<path>" of 0, 1, ..., 7.
    void makeRamp(const std::string& path) {
        Handle wave = host.makeWave(path, kFloat32, {kPoints});
        auto* data = static_cast<float*>(host.waveData(wave));
        for (int i = 0; i < kPoints; ++i) data[i] = static_cast<float>(i);
    }

    // Whether wave "<path>" holds 0, 1, ..., 7 plus `added`.
    ::testing::AssertionResult rampPlus(const std::string& path, int added) const {
        const auto* data = static_cast<const float*>(host.waveData(host.wave(path)));
        for (int i = 0; i < kPoints; ++i)
            if (data[i] != static_cast<float>(i + added))
                return ::testing::AssertionFailure() << path << "[" << i << "] = " << data[i];
        return ::testing::AssertionSuccess();
    }

    std::string printed() const { return host.history(); }
    double vFlag() const { return host.outputNumber("V_Flag").value_or(-12345); }

    std::vector<Vendor> vendors;
};

TEST_F(VendorPlatforms, everyPlatformRunsByItsIndexWithOneContextAndQueuePerPair) {
    for (int round = 1; round <= 2; ++round) {
        for (const Vendor& v : vendors) {
            SCOPED_TRACE(v.name);
            const std::string wave = "a" + std::to_string(v.index);
            if (round == 1) makeRamp(wave);
            ASSERT_EQ(run("QuorCL /PLTM=" + std::to_string(v.index) +
                          " /KERN=\"addOne\" /SRCT=src /GSZE={8,1,1} " + wave), 0)
                << printed();
            EXPECT_TRUE(rampPlus(wave, round));
        }
    }
    EXPECT_EQ(printed(), "");

    // One context per platform, made for that platform's first device, one
    // idle queue, one kept program with its kernel and the kept buffer of
    // each wave for each: the second round made and built none.
    const std::vector<cltest::CallRecord> contexts = cltest::callLog("clCreateContext");
    ASSERT_EQ(contexts.size(), vendors.size());
    for (std::size_t i = 0; i < vendors.size(); ++i)
        EXPECT_EQ(contexts[i].fields.at("device0"),
                  cltest::addressOf(cltest::realDevices(vendors[i].platform).at(0)))
            << vendors[i].name;
    EXPECT_EQ(cltest::callCount("clCreateCommandQueue"), vendors.size());
    EXPECT_EQ(cltest::callCount("clBuildProgram"), vendors.size());
    cltest::ObjectCounts expected;
    expected.contexts = static_cast<long long>(vendors.size());
    expected.queues = static_cast<long long>(vendors.size());
    expected.programs = static_cast<long long>(vendors.size());
    expected.kernels = static_cast<long long>(vendors.size());
    EXPECT_EQ(cltest::callCount("clCreateKernel"), vendors.size());
    expected.devices = static_cast<long long>(vendors.size());
    expected.memObjects = PoolKeepsBuffers() ? static_cast<long long>(vendors.size()) : 0;
    EXPECT_EQ(cltest::liveObjects(), expected);
}

TEST_F(VendorPlatforms, anIndexPastTheLastPlatformIsRefused) {
    makeRamp("a");
    host.setOutputNumber("V_Flag", 77);
    const std::string past = std::to_string(cltest::realPlatforms().size());
    EXPECT_EQ(run("QuorCL /PLTM=" + past + " /KERN=\"addOne\" /SRCT=src /GSZE={8,1,1} a"), 1506);
    EXPECT_EQ(run("QuorCLCompile /PLTM=" + past + " src"), 1506);
    const std::string line = "There is no OpenCL platform " + past +
                             ": /PLTM counts from 0, and this machine has " + past +
                             " platforms (QuorCLInfo lists them)\r";
    EXPECT_EQ(printed(), line + line);
    EXPECT_EQ(vFlag(), 77);
    EXPECT_TRUE(rampPlus("a", 0));
    EXPECT_EQ(cltest::callCount("clCreateContext"), 0u);
}

// A type name selects a device whose reported type equals it. PoCL's and
// Intel's devices report CPU; Oclgrind's reports every type bit at once
// (CPU | GPU | ACCELERATOR | DEFAULT), so no name selects it.
TEST_F(VendorPlatforms, eachDeviceTypeNameOnEachPlatform) {
    const std::map<std::string, cl_device_type> kTypes = {
        {"CPU", CL_DEVICE_TYPE_CPU}, {"GPU", CL_DEVICE_TYPE_GPU},
        {"ACCELERATOR", CL_DEVICE_TYPE_ACCELERATOR}};
    makeRamp("a");
    int runs = 0;
    for (const Vendor& v : vendors) {
        const std::vector<cl_device_id> devices = cltest::realDevices(v.platform);
        for (const auto& [name, type] : kTypes) {
            SCOPED_TRACE(v.name + ", " + name);
            bool listed = false;
            for (cl_device_id device : devices) listed = listed || DeviceType(device) == type;
            host.clearHistory();
            const int code = run("QuorCL /PLTM=" + std::to_string(v.index) + " /DTYP=\"" + name +
                                 "\" /KERN=\"addOne\" /SRCT=src /GSZE={8,1,1} a");
            if (listed) {
                EXPECT_EQ(code, 0) << printed();
                EXPECT_TRUE(rampPlus("a", ++runs));
            } else {
                EXPECT_EQ(code, 1506);
                EXPECT_EQ(printed(), "No device of requested type available\r");
            }
        }
    }
    EXPECT_GT(runs, 0);
}

// A binary runs through /SRCB on the vendor that compiled it; another vendor
// refuses it with an OpenCL code, printed, and nothing is left behind.
// Oclgrind's binary is LLVM bitcode, which PoCL and Intel's runtime both take
// as a program to finish compiling: it runs there, with the right results.
TEST_F(VendorPlatforms, aBinaryRunsOnItsOwnVendorAndAnotherRefusesIt) {
    const std::set<std::pair<std::string, std::string>> kAcceptedElsewhere = {
        {"Oclgrind", "Portable Computing Language"}, {"Oclgrind", "Intel(R) OpenCL"}};
    makeRamp("a");
    int runs = 0;
    for (const Vendor& compiler : vendors) {
        const std::string binary = "bin" + std::to_string(compiler.index);
        ASSERT_EQ(run("QuorCLCompile /PLTM=" + std::to_string(compiler.index) + " /DEST=" +
                      binary + " src"), 0)
            << compiler.name << ": " << printed();
        for (const Vendor& runner : vendors) {
            SCOPED_TRACE(compiler.name + "'s binary on " + runner.name);
            host.clearHistory();
            const int code = run("QuorCL /PLTM=" + std::to_string(runner.index) + " /SRCB=" +
                                 binary + " /KERN=\"addOne\" /GSZE={8,1,1} a");
            if (runner.index == compiler.index ||
                kAcceptedElsewhere.count({compiler.name, runner.name}) > 0) {
                EXPECT_EQ(code, 0) << printed();
                EXPECT_TRUE(rampPlus("a", ++runs));
                continue;
            }
            EXPECT_EQ(code, 10002);
            const double status = vFlag();
            EXPECT_LT(status, 0);
            std::ostringstream line;
            line << "OpenCL error code " << static_cast<int>(status) << "\r";
            EXPECT_NE(printed().find(line.str()), std::string::npos) << printed();
            EXPECT_TRUE(rampPlus("a", runs));
            std::cout << "[ refused  ] " << compiler.name << "'s binary on " << runner.name
                      << ": OpenCL error code " << status << "\n";
        }
    }
    host.unload();
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
}

// Intel's compiler writes a log when a build succeeds; the module hands it
// over as it does a failed build's, with carriage returns for line feeds.
TEST_F(VendorPlatforms, aSuccessfulBuildWithALogKeepsIt) {
    const Vendor& intel = vendor("Intel(R) OpenCL");
    ASSERT_EQ(run("QuorCLCompile /PLTM=" + std::to_string(intel.index) + " src"), 0) << printed();
    EXPECT_EQ(vFlag(), 0);
    const std::string log = host.outputString("S_BuildLog").value_or("");
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find('\n'), std::string::npos) << log;
    EXPECT_EQ(printed(), "");
}

TEST_F(VendorPlatforms, twoThreadsRunOnTwoVendorsAtOnce) {
    constexpr int kRuns = 20;
    const Vendor* chosen[] = {&vendors.at(0), &vendors.at(1)};
    std::vector<std::vector<int>> codes(2);
    for (int t = 0; t < 2; ++t) {
        host.newDataFolder("root:t" + std::to_string(t));
        makeRamp("root:t" + std::to_string(t) + ":a");
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            host.setDataFolder("root:t" + std::to_string(t));
            const std::string line = "QuorCL /PLTM=" + std::to_string(chosen[t]->index) +
                                     " /KERN=\"addOne\" /SRCT=src /GSZE={8,1,1} a";
            for (int i = 0; i < kRuns; ++i) codes[t].push_back(host.run(line));
        });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(chosen[t]->name);
        EXPECT_EQ(codes[t], std::vector<int>(kRuns, 0));
        EXPECT_TRUE(rampPlus("root:t" + std::to_string(t) + ":a", kRuns));
    }
    EXPECT_EQ(cltest::callLog("clCreateContext").size(), 2u);
}

// Oclgrind is not thread-safe: eight host threads there, each running one of
// QuorCL from source, QuorCL from a binary built once, QuorCLCompile and
// QuorCLInfo, while the host sends its cleanup message, killed the host
// before the module serialised its work there. Every call now succeeds.
TEST_F(VendorPlatforms, everyMixOfOperationsOnThreadsRunsOnOclgrind) {
    constexpr int kThreads = 8;
    constexpr int kRuns = 3;
    const std::string platform = "/PLTM=" + std::to_string(vendor("Oclgrind").index);
    ASSERT_EQ(run("QuorCLCompile " + platform + " /DEST=bin src"), 0) << printed();
    for (int t = 0; t < kThreads; ++t) {
        host.newDataFolder("root:t" + std::to_string(t));
        makeRamp("root:t" + std::to_string(t) + ":a");
    }
    const auto lineOf = [&](int t, int = 0) -> std::string {
        switch (t % 4) {
            case 0: return "QuorCL " + platform + " /KERN=\"addOne\" /SRCT=src /GSZE={8,1,1} a";
            case 1: return "QuorCL " + platform + " /KERN=\"addOne\" /SRCB=root:bin /GSZE={8,1,1} a";
            case 2: return "QuorCLCompile " + platform + " src";
            default: return "QuorCLInfo";
        }
    };
    const std::vector<std::vector<int>> codes = RunWithCleanupsBetween(host, kThreads, kRuns, lineOf);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(lineOf(t));
        EXPECT_EQ(codes[t], std::vector<int>(kRuns, 0));
        if (t % 4 < 2) EXPECT_TRUE(rampPlus("root:t" + std::to_string(t) + ":a", kRuns));
    }
}

}  // namespace
