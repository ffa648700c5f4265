/*
 * Checks the log of OpenCL calls, in which a record holds the function's name, its arguments as
 * named integers and, for some calls, a text such as the source or the build options. The main
 * test makes a full kernel run first and reads the log back afterwards, function by function. The
 * others check the order across functions, the records of failed calls and the functions that are
 * counted but not logged. Pointers and handles are compared as numbers through addressOf, and a
 * null pointer reads as 0 or sets a field ending in _null.
 */
#include "LayerTest.h"

#include <cstring>
#include <map>

using LayerCallLog = LayerTest;
using Fields = std::map<std::string, long long>;
using cltest::addressOf;

namespace {

// OFFSET is not defined in the source, so the program builds only if the options passed to
// clBuildProgram arrive.
const char* scaleSource =
    "__kernel void scale(__global int* data, __local int* scratch, int factor) {\n"
    "  size_t i = get_global_id(0);\n"
    "  scratch[get_local_id(0)] = data[i] * factor + OFFSET;\n"
    "  barrier(CLK_LOCAL_MEM_FENCE);\n"
    "  data[i] = scratch[get_local_id(0)];\n"
    "}\n";

// Compares only the fields listed in expected; others in the record are ignored, so a test names
// just what it cares about. A missing field ends this helper through ASSERT_NE, but the calling
// test goes on.
void expectFields(const cltest::CallRecord& record, const Fields& expected) {
    for (const auto& [name, value] : expected) {
        const auto found = record.fields.find(name);
        ASSERT_NE(found, record.fields.end()) << record.function << " has no field " << name;
        EXPECT_EQ(found->second, value) << record.function << ' ' << name;
    }
}

}  // namespace

// The calls a kernel run makes, staged copy in included, as the tests of the
// module read them back.
TEST_F(LayerCallLog, KernelRunIsLoggedArgumentByArgument) {
    cl_int status = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    cl_command_queue queue = clCreateCommandQueue(context, device, 0, &status);
    // The length is passed explicitly so that the log has a length0 to check and lengths_null is
    // 0.
    const size_t sourceLength = std::strlen(scaleSource);
    cl_program program = clCreateProgramWithSource(context, 1, &scaleSource, &sourceLength, &status);
    ASSERT_EQ(clBuildProgram(program, 0, nullptr, "-DOFFSET=1", nullptr, nullptr), CL_SUCCESS);
    cl_kernel kernel = clCreateKernel(program, "scale", &status);
    ASSERT_EQ(status, CL_SUCCESS);

    std::vector<cl_int> data(8, 1), hostOwned(8, 0);
    const size_t bytes = data.size() * sizeof(cl_int);
    cl_mem buffer = clCreateBuffer(context, 0, bytes, nullptr, &status);
    cl_mem overHost = clCreateBuffer(context, CL_MEM_USE_HOST_PTR, bytes, hostOwned.data(), &status);
    cl_mem staging = clCreateBuffer(context, CL_MEM_ALLOC_HOST_PTR, bytes, nullptr, &status);
    // The map blocks, so the pointer can be filled by memcpy as soon as the call returns.
    void* mapped = clEnqueueMapBuffer(queue, staging, CL_TRUE, CL_MAP_WRITE, 0, bytes, 0, nullptr, nullptr, &status);
    ASSERT_NE(mapped, nullptr);
    std::memcpy(mapped, data.data(), bytes);
    // This write does not block, so it may still be reading from the mapped memory when the unmap
    // is queued. The queue was created without out-of-order execution, which keeps the unmap
    // behind the write.
    clEnqueueWriteBuffer(queue, buffer, CL_FALSE, 0, bytes, mapped, 0, nullptr, nullptr);
    clEnqueueUnmapMemObject(queue, staging, mapped, 0, nullptr, nullptr);
    const cl_int factor = 3;
    clSetKernelArg(kernel, 0, sizeof buffer, &buffer);
    // A size with a null value is how a __local argument is set. 64 bytes hold 16 ints, enough for
    // the group of 4 and for any group the 8 work items can form when the local size is left open.
    clSetKernelArg(kernel, 1, 64, nullptr);
    clSetKernelArg(kernel, 2, sizeof factor, &factor);
    const size_t global[3] = {8, 1, 1}, local[3] = {4, 1, 1};
    ASSERT_EQ(clEnqueueNDRangeKernel(queue, kernel, 3, nullptr, global, local, 0, nullptr, nullptr), CL_SUCCESS);
    // The second launch gives no local size, so the log must tell a null pointer from given sizes.
    ASSERT_EQ(clEnqueueNDRangeKernel(queue, kernel, 3, nullptr, global, nullptr, 0, nullptr, nullptr), CL_SUCCESS);
    // The read does not block either: data must stay alive and must not be looked at before
    // clFinish returns.
    clEnqueueReadBuffer(queue, buffer, CL_FALSE, 0, bytes, data.data(), 0, nullptr, nullptr);
    ASSERT_EQ(clFinish(queue), CL_SUCCESS);
    // Both launches change the same buffer: 1 * 3 + 1 = 4 after the first, 4 * 3 + 1 = 13 after
    // the second.
    EXPECT_EQ(data, std::vector<cl_int>(8, (1 * 3 + 1) * 3 + 1)) << "the build options reached PoCL";

    const auto source = cltest::callLog("clCreateProgramWithSource");
    ASSERT_EQ(source.size(), 1u);
    expectFields(source[0], {{"count", 1}, {"lengths_null", 0}, {"length0", static_cast<long long>(sourceLength)}});
    EXPECT_EQ(source[0].text, scaleSource);

    const auto build = cltest::callLog("clBuildProgram");
    ASSERT_EQ(build.size(), 1u);
    expectFields(build[0], {{"num_devices", 0}, {"options_null", 0}});
    EXPECT_EQ(build[0].text, "-DOFFSET=1");
    EXPECT_EQ(cltest::callLog("clCreateKernel").at(0).text, "scale");

    const auto buffers = cltest::callLog("clCreateBuffer");
    ASSERT_EQ(buffers.size(), 3u);
    expectFields(buffers[0], {{"flags", 0}, {"size", static_cast<long long>(bytes)}, {"host_ptr", 0}});
    expectFields(buffers[1], {{"flags", CL_MEM_USE_HOST_PTR}, {"host_ptr", addressOf(hostOwned.data())}});
    expectFields(buffers[2], {{"flags", CL_MEM_ALLOC_HOST_PTR}, {"host_ptr", 0}});

    const auto maps = cltest::callLog("clEnqueueMapBuffer");
    ASSERT_EQ(maps.size(), 1u);
    expectFields(maps[0], {{"queue", addressOf(queue)}, {"buffer", addressOf(staging)}, {"blocking", 1},
                           {"map_flags", CL_MAP_WRITE}, {"offset", 0}, {"size", static_cast<long long>(bytes)}});
    const auto writes = cltest::callLog("clEnqueueWriteBuffer");
    ASSERT_EQ(writes.size(), 1u);
    expectFields(writes[0], {{"buffer", addressOf(buffer)}, {"blocking", 0}, {"size", static_cast<long long>(bytes)},
                             {"ptr", addressOf(mapped)}, {"event_null", 1}});
    expectFields(cltest::callLog("clEnqueueUnmapMemObject").at(0), {{"memobj", addressOf(staging)}, {"ptr", addressOf(mapped)}});

    const auto args = cltest::callLog("clSetKernelArg");
    ASSERT_EQ(args.size(), 3u);
    // The logged size is that of the argument passed, here a cl_mem handle, not that of the buffer
    // behind it.
    expectFields(args[0], {{"index", 0}, {"size", sizeof(cl_mem)}, {"value_null", 0}});
    expectFields(args[1], {{"index", 1}, {"size", 64}, {"value_null", 1}});
    expectFields(args[2], {{"index", 2}, {"size", sizeof(cl_int)}, {"value_null", 0}});

    const auto launches = cltest::callLog("clEnqueueNDRangeKernel");
    ASSERT_EQ(launches.size(), 2u);
    expectFields(launches[0], {{"work_dim", 3}, {"global_offset_null", 1}, {"global0", 8}, {"global1", 1}, {"global2", 1},
                               {"local_null", 0}, {"local0", 4}, {"local1", 1}, {"local2", 1}, {"event_null", 1}});
    expectFields(launches[1], {{"work_dim", 3}, {"global0", 8}, {"local_null", 1}});
    // Without a local size the field is absent rather than 0, so a reader must check local_null
    // before asking for local0.
    EXPECT_EQ(launches[1].fields.count("local0"), 0u);

    const auto reads = cltest::callLog("clEnqueueReadBuffer");
    ASSERT_EQ(reads.size(), 1u);
    expectFields(reads[0], {{"blocking", 0}, {"offset", 0}, {"size", static_cast<long long>(bytes)}, {"ptr", addressOf(data.data())}});
    expectFields(cltest::callLog("clFinish").at(0), {{"queue", addressOf(queue)}});

    for (cl_mem each : {buffer, overHost, staging}) clReleaseMemObject(each);
    clReleaseKernel(kernel);
    clReleaseProgram(program);
    clReleaseCommandQueue(queue);
    clReleaseContext(context);
    // Holds only if each object created above has been released; a default ObjectCounts means that
    // nothing is alive.
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
}

TEST_F(LayerCallLog, KeepsCallOrderAcrossFunctionsAndFailedCalls) {
    cl_device_type type = 0;
    // The second clGetDeviceInfo call, the name query, is the one that fails; its record must
    // still appear, as the third in the log.
    cltest::failCall("clGetDeviceInfo", 2, CL_INVALID_DEVICE);
    clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 0, nullptr, nullptr);
    clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof type, &type, nullptr);
    clGetDeviceInfo(device, CL_DEVICE_NAME, 0, nullptr, nullptr);

    const auto log = cltest::callLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].function, "clGetDeviceIDs");
    expectFields(log[0], {{"device_type", CL_DEVICE_TYPE_GPU}, {"num_entries", 0}});
    // The size is the one the caller passed: cl_device_type is a 64-bit type, hence 8.
    expectFields(log[1], {{"device", addressOf(device)}, {"param", CL_DEVICE_TYPE}, {"size", 8}, {"value_null", 0}});
    expectFields(log[2], {{"param", CL_DEVICE_NAME}, {"size", 0}, {"value_null", 1}});

    cltest::reset();
    EXPECT_TRUE(cltest::callLog().empty());
}

// Being counted and being logged are separate: clGetPlatformIDs raises its counter but leaves no
// record, so an empty log does not prove that no call was made.
TEST_F(LayerCallLog, UnloggedFunctionsLeaveNoRecord) {
    cl_uint count = 0;
    clGetPlatformIDs(0, nullptr, &count);
    EXPECT_TRUE(cltest::callLog("clGetPlatformIDs").empty());
    EXPECT_TRUE(cltest::callLog().empty());
}
