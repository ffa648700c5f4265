// Shared fixture of the layer's tests: a transparent layer at the start and
// the end of every test, and the real platform and devices read past it.
#pragma once

#include "layer/OpenCLTestLayer.h"

#include <CL/opencl.hpp>
#include <gtest/gtest.h>

#include <vector>

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        cltest::reset();
        platforms = cltest::realPlatforms();
        ASSERT_FALSE(platforms.empty()) << "no OpenCL platform: is PoCL installed?";
        platform = platforms.front();
        devices = cltest::realDevices(platform);
        ASSERT_FALSE(devices.empty());
        device = devices.front();
    }

    void TearDown() override { cltest::reset(); }

    // The first device PoCL can split in two (its "pthread" device), or null.
    cl_device_id partitionableDevice() const {
        for (cl_device_id candidate : devices) {
            cl_uint most = 0;
            clGetDeviceInfo(candidate, CL_DEVICE_PARTITION_MAX_SUB_DEVICES, sizeof most, &most, nullptr);
            if (most >= 2) return candidate;
        }
        return nullptr;
    }

    std::vector<cl_platform_id> platforms;
    cl_platform_id platform = nullptr;
    std::vector<cl_device_id> devices;
    cl_device_id device = nullptr;
};

inline const char* doublingSource =
    "__kernel void twice(__global int* data) { size_t i = get_global_id(0); data[i] = 2 * data[i]; }\n";

// Runs `twice` over `data` on `device` and returns what the kernel left.
inline std::vector<cl_int> runTwice(cl_device_id device, std::vector<cl_int> data) {
    cl::Device target(device, true);
    cl::Context context(target);
    cl::CommandQueue queue(context, target);
    cl::Program program(context, doublingSource, true);
    cl::Kernel kernel(program, "twice");
    cl::Buffer buffer(context, CL_MEM_READ_WRITE, data.size() * sizeof(cl_int));
    queue.enqueueWriteBuffer(buffer, CL_FALSE, 0, data.size() * sizeof(cl_int), data.data());
    kernel.setArg(0, buffer);
    queue.enqueueNDRangeKernel(kernel, cl::NullRange, cl::NDRange(data.size()), cl::NullRange);
    queue.enqueueReadBuffer(buffer, CL_TRUE, 0, data.size() * sizeof(cl_int), data.data());
    return data;
}
