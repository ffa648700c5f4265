// Shared pieces of the device, context, queue and compile tests: the PoCL
// devices they run on, a small kernel, and a fixture that loads the module
// with the OpenCL test layer watching.
#pragma once

#include <CL/cl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "layer/OpenCLTestLayer.h"
#include "support/ModuleTest.h"

// The devices of PoCL's platform. The tests register POCL_DEVICES="pthread
// basic" with CTest; run by hand, the executable asks for it itself, which
// works as long as no OpenCL call was made before.
inline std::vector<cl_device_id> PoclDevices() {
    cltest::usePoclDevices("pthread basic");
    const std::vector<cl_platform_id> platforms = cltest::realPlatforms();
    if (platforms.empty()) return {};
    return cltest::realDevices(platforms.front());
}

// Adds 1 to every element; built from source or from a compiled binary.
inline const char kAddOneSource[] =
    "kernel void addOne(global float* a) { a[get_global_id(0)] += 1.0f; }\n";
inline const char kAddOneKernel[] = "addOne";

// Not OpenCL C: the build fails with CL_BUILD_PROGRAM_FAILURE and a log.
inline const char kBrokenSource[] = "kernel void broken(global float* a) { a[0] = ; }\n";

// The queue handle of every clEnqueueNDRangeKernel since the last reset.
inline std::vector<long long> KernelLaunchQueues() {
    std::vector<long long> queues;
    for (const cltest::CallRecord& call : cltest::callLog("clEnqueueNDRangeKernel"))
        queues.push_back(call.fields.at("queue"));
    return queues;
}

inline cl_context ContextOfQueue(cl_command_queue queue) {
    cl_context context = nullptr;
    clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof context, &context, nullptr);
    return context;
}

inline cl_command_queue QueueFromAddress(long long address) {
    return reinterpret_cast<cl_command_queue>(static_cast<std::uintptr_t>(address));
}

// The module loaded into the stand-in host, on a platform with two devices,
// with every layer counter at zero when the test body starts.
class TwoDeviceModuleTest : public ModuleTest {
protected:
    void SetUp() override {
        devices = PoclDevices();
        ASSERT_EQ(devices.size(), 2u) << "PoCL should offer two devices (pthread and basic)";
        ModuleTest::SetUp();
        cltest::reset();
    }

    void TearDown() override { cltest::reset(); }

    // A 32-bit float wave of n points holding 0.5 * i.
    void makeHalfRamp(const std::string& path, int n) {
        Handle wave = host.makeWave(path, 2, {n});
        auto* data = static_cast<float*>(host.waveData(wave));
        for (int i = 0; i < n; ++i) data[i] = 0.5f * static_cast<float>(i);
    }

    std::vector<cl_device_id> devices;
};
