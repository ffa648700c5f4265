// The OpenCL test layer: the test executable defines the OpenCL C API itself
// and forwards every call to the ICD loader, so that the module (which binds
// its cl* references to the executable's definitions) can be watched and
// steered. With nothing configured every call reaches PoCL unchanged.
//
// Function names are the C API's ("clCreateContext"); an unknown name throws
// std::invalid_argument. Everything here is thread-safe.
//
//   cltest::reset();
//   const cltest::ObjectCounts before = cltest::liveObjects();
//   cltest::failCall("clCreateBuffer", 2, CL_MEM_OBJECT_ALLOCATION_FAILURE);
//   ... run the operation ...
//   EXPECT_EQ(cltest::callCount("clEnqueueNDRangeKernel"), 0u);
//   EXPECT_EQ(cltest::liveObjects(), before);
#pragma once

#include <CL/cl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace cltest {

// Back to transparent: no failure, override, list change or log entry left,
// and every counter at zero.
void reset();

// ---- Calls --------------------------------------------------------------

// Calls of one function since the last reset, failed ones included.
std::uint64_t callCount(const std::string& function);
std::uint64_t totalCalls();
// Every function called since the last reset, with its count.
std::map<std::string, std::uint64_t> callCounts();

// Time the calling thread has spent inside OpenCL calls since the thread
// began, the layer's own work included (what a benchmark takes away from a
// run to find the time of its caller's own work). Not cleared by reset().
std::chrono::nanoseconds threadTimeInOpenCL();

// ---- Failures -----------------------------------------------------------
// The n-th call from now (1: the next one) returns `status` without reaching
// PoCL. A call returning an object returns null and writes `status` to its
// errcode_ret. A failed call creates nothing.

void failCall(const std::string& function, std::uint64_t nth, cl_int status);
// The n-th call from now and every later one.
void failCallsFrom(const std::string& function, std::uint64_t nth, cl_int status);
// The n-th call from now throws a C++ exception (std::runtime_error) out of
// the C function instead of reaching PoCL, as a driver may (Oclgrind does for
// sizes it cannot allocate). It creates nothing.
void throwFromCall(const std::string& function, std::uint64_t nth);

// The most calls that were in progress at one time since the last reset, of
// all threads (1 when every call ran alone).
unsigned mostCallsAtOnce();

// ---- Objects ------------------------------------------------------------

// One number per kind of OpenCL object. For liveObjects(): references made
// since the last reset by successful create calls (including events returned
// by enqueue calls and sub-devices) plus retains minus releases. Devices count
// retains and releases of root devices too, so a balanced caller leaves 0.
struct ObjectCounts {
    long long contexts = 0;
    long long queues = 0;
    long long programs = 0;
    long long kernels = 0;
    long long memObjects = 0;
    long long events = 0;
    long long samplers = 0;
    long long devices = 0;
};

ObjectCounts liveObjects();
// Objects made by successful create calls since the last reset.
ObjectCounts createdObjects();

bool operator==(const ObjectCounts& a, const ObjectCounts& b);
bool operator!=(const ObjectCounts& a, const ObjectCounts& b);
ObjectCounts operator-(const ObjectCounts& a, const ObjectCounts& b);
// "{contexts=1 queues=0 programs=0 kernels=0 memObjects=2 events=0 samplers=0 devices=0}"
std::ostream& operator<<(std::ostream& out, const ObjectCounts& counts);

// ---- Platform and device lists ----------------------------------------------

// clGetPlatformIDs answers with the real list repeated `times` times (same
// handles). 0 means no platform: CL_PLATFORM_NOT_FOUND_KHR (-1001) and a count
// of 0, as the ICD loader answers on a machine without OpenCL.
void repeatPlatformList(unsigned times);
// clGetDeviceIDs answers, for every platform, with the real list of all
// devices repeated `times` times; 0 means CL_DEVICE_NOT_FOUND with a count of 0.
void repeatDeviceList(unsigned times);
// clGetDeviceIDs answers, for every platform, with exactly these devices
// (in this order; empty means CL_DEVICE_NOT_FOUND).
// For both device-list changes, a query for one device type keeps the devices
// whose CL_DEVICE_TYPE (overridden or real) has that bit; CL_DEVICE_TYPE_DEFAULT
// gives the first device.
void setDeviceList(std::vector<cl_device_id> devices);

// The platform that the environment variable QUORCL_TEST_FIRST_PLATFORM
// names (CL_PLATFORM_NAME, exactly) comes first in every platform list, the
// real one included, and the others keep the loader's order: a program's
// cases, which use platform 0, run on that vendor with every other platform
// still there. It stands for the machine, not for a case: reset() keeps it. A
// name that no platform has ends the program at the first platform query.
constexpr char kFirstPlatformVariable[] = "QUORCL_TEST_FIRST_PLATFORM";

// The real lists, read past the layer (not counted, never overridden).
std::vector<cl_platform_id> realPlatforms();
std::vector<cl_device_id> realDevices(cl_platform_id platform);
// CL_PLATFORM_NAME, read past the layer.
std::string platformName(cl_platform_id platform);

// The environment variable QUORCL_TEST_DEVICE_LOCAL_MEM_SIZE, a byte count,
// makes every device answer it for CL_DEVICE_LOCAL_MEM_SIZE: the suite then
// meets a device with that much local memory, whatever the machine's has. Like
// the first platform it stands for the machine: reset() keeps it, and a test's
// own answer for the query wins. Anything but a whole number ends the program.
constexpr char kDeviceLocalMemVariable[] = "QUORCL_TEST_DEVICE_LOCAL_MEM_SIZE";

// A device's facts as the machine answers them, not counted and never a
// test's override: the driver's own answer (for the local memory, the setting
// above where it is given). A test computes an expectation that depends on the
// device from these.
std::vector<unsigned char> realDeviceInfo(cl_device_id device, cl_device_info param);
template <typename T>
T realDeviceInfo(cl_device_id device, cl_device_info param) {
    static_assert(std::is_trivially_copyable_v<T>, "a plain value");
    const std::vector<unsigned char> bytes = realDeviceInfo(device, param);
    T value{};
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
    return value;
}
cl_ulong deviceLocalMemSize(cl_device_id device);
std::string deviceExtensions(cl_device_id device);

// `count` distinct sub-devices of `parent` (clCreateSubDevices with
// CL_DEVICE_PARTITION_EQUALLY), made past the layer and kept by it for the
// life of the process: the same call returns the same handles. Empty when the
// device cannot be partitioned that far (PoCL's "basic" device cannot at all).
std::vector<cl_device_id> subDevices(cl_device_id parent, cl_uint count);

// Sets POCL_DEVICES (e.g. "pthread basic": two real devices) for the process.
// PoCL reads it once, so this works only before the first OpenCL call; returns
// false, changing nothing, when that call has already been made. Under wine
// PoCL sees only the environment the program started with: there it returns
// whether that environment already chose these devices.
bool usePoclDevices(const std::string& devices);

// ---- Answers of info queries --------------------------------------------
// Any clGet*Info function: the answer for (object, param) is replaced. The
// object is the query's first argument (the program for clGetProgramBuildInfo,
// the kernel for clGetKernelWorkGroupInfo); nullptr stands for every object,
// an answer for the exact object wins. An overridden query does not reach PoCL
// and behaves as OpenCL says: the size query reports the byte count; a value
// buffer smaller than that gives CL_INVALID_VALUE.

void overrideInfo(const std::string& function, const void* object, cl_uint param,
                  std::vector<unsigned char> bytes);
// Both the size query and the value query of (object, param) return `status`
// and write nothing.
void failInfo(const std::string& function, const void* object, cl_uint param, cl_int status);

template <typename T>
std::vector<unsigned char> bytesOf(const T& value) {
    static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>,
                  "bytesOf takes a plain value; give a text as std::string");
    std::vector<unsigned char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}
template <typename T>
std::vector<unsigned char> bytesOf(const std::vector<T>& values) {
    std::vector<unsigned char> bytes(values.size() * sizeof(T));
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}
// A text with its terminating zero, as OpenCL returns texts.
std::vector<unsigned char> bytesOf(const std::string& text);
std::vector<unsigned char> bytesOf(const char* text);

template <typename T>
void overrideDeviceInfo(cl_device_id device, cl_device_info param, const T& value) {
    overrideInfo("clGetDeviceInfo", device, param, bytesOf(value));
}
void overrideDeviceType(cl_device_id device, cl_device_type type);
// CL_DEVICE_MAX_WORK_ITEM_SIZES and, to match, CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS.
void overrideMaxWorkItemSizes(cl_device_id device, const std::vector<size_t>& sizes);
void failDeviceInfo(cl_device_id device, cl_device_info param, cl_int status);

// CL_PROGRAM_BUILD_LOG of every program, for every device.
void overrideBuildLog(const std::string& log);
void failBuildLog(cl_int status);
// clGetProgramInfo of `param` fails for every program (e.g. CL_PROGRAM_BINARIES
// while CL_PROGRAM_BINARY_SIZES still answers).
void failProgramInfo(cl_program_info param, cl_int status);

// ---- Device memory ------------------------------------------------------------
// Every device behaves as one that does not share host memory: it answers
// CL_DEVICE_HOST_UNIFIED_MEMORY with CL_FALSE (an answer given with
// overrideInfo wins), and a buffer made with CL_MEM_USE_HOST_PTR gets memory
// of its own (a plain buffer), synced with the host's memory only where OpenCL
// promises it:
//   creation   host to device; then the host's memory is filled with
//              staleHostMemoryByte, unless the buffer is CL_MEM_READ_ONLY, so
//              that a result read there without a map is garbage;
//   map        the call returns the host's region (host_ptr + offset), brought
//              up to date from the device (not for CL_MAP_WRITE_INVALIDATE_REGION);
//              a non-blocking map is done at once, so the region is ready when
//              the call returns;
//   unmap      after a map for writing, the host's region goes to the device.
// Nowhere else is the host's memory touched: reads, writes and copies of such
// a buffer act on the device's memory. clGetMemObjectInfo answers
// CL_MEM_FLAGS and CL_MEM_HOST_PTR as made. A buffer keeps its device copy
// until OpenCL frees it, whatever the switch does meanwhile; buffers made
// while it is off are plain use-host-ptr buffers. Sub-buffers of a device
// copy are plain sub-buffers of the device's memory. Off after reset().

void setDiscreteMemory(bool on);
// Buffers with a device copy that OpenCL has not yet freed.
std::size_t liveDeviceCopies();
constexpr unsigned char staleHostMemoryByte = 0xCD;

// ---- Call log -------------------------------------------------------------
// The arguments of the calls of a few functions, oldest first. Fields, all
// integers (pointers and handles as addresses, flags as 0/1):
//   clBuildProgram            num_devices, options_null; text: the options
//   clCreateBuffer            flags, size, host_ptr
//   clCreateCommandQueue      device, properties
//   clCreateContext           num_devices, device0, properties_null, pfn_notify_null, user_data_null
//   clCreateKernel            program; text: the kernel name
//   clCreateProgramWithSource count, lengths_null, length0; text: the source
//   clCreateProgramWithBinary num_devices, length0, binary_status_null
//   clEnqueueMapBuffer        queue, buffer, blocking, map_flags, offset, size, num_events, event_null
//   clEnqueueNDRangeKernel    queue, kernel, work_dim, global_offset_null, global_null, global0..,
//                             local_null, local0.. (one per dimension), num_events, event_null
//   clEnqueueReadBuffer       queue, buffer, blocking, offset, size, ptr, num_events, event_null
//   clEnqueueWriteBuffer      the same
//   clEnqueueUnmapMemObject   queue, memobj, ptr
//   clFinish                  queue
//   clGetDeviceIDs            device_type, num_entries
//   clGetDeviceInfo           device, param, size, value_null
//   clGetProgramBuildInfo     device, param, size, value_null
//   clGetProgramInfo          param, size, value_null
//   clSetKernelArg            kernel, index, size, value_null
struct CallRecord {
    std::string function;
    std::map<std::string, long long> fields;
    std::string text;
};

std::vector<CallRecord> callLog(const std::string& function);
// Every logged call, all functions together, oldest first.
std::vector<CallRecord> callLog();
// Empties the log alone, counters and everything else kept: a long run that
// only counts keeps it short.
void clearCallLog();

inline long long addressOf(const void* pointer) {
    return static_cast<long long>(reinterpret_cast<std::uintptr_t>(pointer));
}

}  // namespace cltest
