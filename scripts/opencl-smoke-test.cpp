// Builds one kernel on the first OpenCL device and checks what it computed.
// The set-up scripts compile it for the build they prepare (-m32, mingw) to
// prove that kernels really run there. Exit code 0 when the result is right.
#define CL_HPP_ENABLE_EXCEPTIONS
// Both version macros have to come before the include, because the header reads them while it is
// parsed; 120 stands for OpenCL 1.2.
#define CL_HPP_TARGET_OPENCL_VERSION 120
#define CL_HPP_MINIMUM_OPENCL_VERSION 120
#include <CL/opencl.hpp>

#include <cstdio>
#include <vector>

namespace {

// Adding sizeof(size_t) makes the result depend on the device's address width: element 3 becomes 9
// + 8 = 17 on a 64-bit device and 9 + 4 = 13 on a 32-bit one.
const char* const kSource =
    "kernel void squarePlusSizeT(global int* values) {\n"
    "  size_t i = get_global_id(0);\n"
    "  values[i] = values[i] * values[i] + (int)sizeof(size_t);\n"
    "}\n";

int runSmokeTest() {
  std::vector<cl::Platform> platforms;
  cl::Platform::get(&platforms);
  if (platforms.empty()) {
    std::puts("no OpenCL platform");
    return 1;
  }
  std::vector<cl::Device> devices;
  platforms[0].getDevices(CL_DEVICE_TYPE_ALL, &devices);
  if (devices.empty()) {
    std::puts("no OpenCL device");
    return 1;
  }
  const cl::Device device = devices[0];
  const cl::Context context(device);
  cl::Program program(context, kSource);
  program.build();

  const int count = 64;
  std::vector<int> values(count);
  for (int i = 0; i < count; ++i) values[i] = i;
  const size_t bytes = values.size() * sizeof(int);
  // The buffer takes its own copy of the input here, so the same vector can receive the results
  // later.
  cl::Buffer buffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, bytes, values.data());
  cl::Kernel kernel(program, "squarePlusSizeT");
  kernel.setArg(0, buffer);
  cl::CommandQueue queue(context, device);
  queue.enqueueNDRangeKernel(kernel, cl::NullRange, cl::NDRange(count));
  // The queue is in order by default, so the read follows the kernel, and CL_TRUE blocks until the
  // values have arrived.
  queue.enqueueReadBuffer(buffer, CL_TRUE, 0, bytes, values.data());

  // The expected size comes from the device, not from the host's sizeof, since the two may differ
  // in a 32-bit build.
  const int deviceSizeT = static_cast<int>(device.getInfo<CL_DEVICE_ADDRESS_BITS>() / 8);
  for (int i = 0; i < count; ++i) {
    if (values[i] != i * i + deviceSizeT) {
      std::printf("wrong value at %d: %d, expected %d\n", i, values[i], i * i + deviceSizeT);
      return 1;
    }
  }
  std::printf("ok: %s on %s, host pointers %d bytes, device size_t %d bytes\n",
              platforms[0].getInfo<CL_PLATFORM_NAME>().c_str(),
              device.getInfo<CL_DEVICE_NAME>().c_str(), static_cast<int>(sizeof(void*)),
              deviceSizeT);
  return 0;
}

}  // namespace

int main() {
  try {
    return runSmokeTest();
  } catch (const cl::BuildError& error) {
    for (const auto& deviceLog : error.getBuildLog()) std::printf("%s\n", deviceLog.second.c_str());
    std::printf("OpenCL build failed: %d\n", error.err());
    return 1;
  } catch (const cl::Error& error) {
    std::printf("OpenCL error %d in %s\n", error.err(), error.what());
    return 1;
  }
}
