/*
 * Checks that answers to OpenCL info queries can be replaced or made to fail, for devices,
 * platforms, programs and build logs. A test sets an answer and then asks both through the C
 * functions, where sizes and untouched buffers can be seen, and through the C++ wrapper, which
 * makes the size query and the value query itself. An answer is tied to its object and parameter,
 * and other queries still go to the real library.
 */
#include "LayerTest.h"

#include <cstring>

using LayerInfoOverride = LayerTest;

namespace {

// Asks in the usual two steps, first the size and then the value. The buffer starts as 0xAB, so
// bytes the answer does not write show up in a comparison. If the size query fails, the second
// call is skipped and the status tells the caller that the value is not an answer.
std::vector<unsigned char> deviceAnswer(cl_device_id device, cl_device_info param, cl_int* status) {
    size_t size = 0;
    *status = clGetDeviceInfo(device, param, 0, nullptr, &size);
    std::vector<unsigned char> value(size, 0xAB);
    if (*status == CL_SUCCESS) *status = clGetDeviceInfo(device, param, size, value.data(), nullptr);
    return value;
}

// Holds answers as raw bytes, so one table can mix integers of several widths with texts.
struct ScalarCase {
    const char* name;
    cl_device_info param;
    std::vector<unsigned char> bytes;
};

}  // namespace

TEST_F(LayerInfoOverride, DeviceAnswersAreTheGivenBytes) {
    // Device types are bit flags: 4 is GPU, 1 is default and 2 is CPU, so 5 and 6 are
    // combinations. Values OpenCL does not define, such as local memory type 7, must pass through
    // unchanged as well.
    const ScalarCase cases[] = {
        {"GPU", CL_DEVICE_TYPE, cltest::bytesOf(cl_device_type{4})},
        {"GPU and default", CL_DEVICE_TYPE, cltest::bytesOf(cl_device_type{5})},
        {"default alone", CL_DEVICE_TYPE, cltest::bytesOf(cl_device_type{1})},
        {"custom", CL_DEVICE_TYPE, cltest::bytesOf(cl_device_type{CL_DEVICE_TYPE_CUSTOM})},
        {"CPU and GPU", CL_DEVICE_TYPE, cltest::bytesOf(cl_device_type{6})},
        {"unknown local memory type", CL_DEVICE_LOCAL_MEM_TYPE, cltest::bytesOf(cl_device_local_mem_type{7})},
        {"2 GiB of global memory", CL_DEVICE_GLOBAL_MEM_SIZE, cltest::bytesOf(cl_ulong{2147483648u})},
        {"compute units", CL_DEVICE_MAX_COMPUTE_UNITS, cltest::bytesOf(cl_uint{3})},
        {"name", CL_DEVICE_NAME, cltest::bytesOf("Quor test GPU")},
        {"empty extensions", CL_DEVICE_EXTENSIONS, cltest::bytesOf("")},
    };
    for (const ScalarCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's answer and count; the expected 2 calls are the size query
        // and the value query of this case.
        cltest::reset();
        cltest::overrideInfo("clGetDeviceInfo", device, c.param, c.bytes);
        cl_int status = CL_SUCCESS;
        EXPECT_EQ(deviceAnswer(device, c.param, &status), c.bytes);
        EXPECT_EQ(status, CL_SUCCESS);
        EXPECT_EQ(cltest::callCount("clGetDeviceInfo"), 2u);
    }
}

TEST_F(LayerInfoOverride, WrapperReadsOverriddenTexts) {
    cltest::overrideDeviceInfo(device, CL_DEVICE_NAME, std::string("Quor test GPU"));
    EXPECT_EQ(cl::Device(device, true).getInfo<CL_DEVICE_NAME>(), "Quor test GPU");
    cltest::overrideInfo("clGetPlatformInfo", platform, CL_PLATFORM_VENDOR, cltest::bytesOf("Quor Labs"));
    EXPECT_EQ(cl::Platform(platform, true).getInfo<CL_PLATFORM_VENDOR>(), "Quor Labs");
}

TEST_F(LayerInfoOverride, AnAnswerBelongsToItsDeviceAndParam) {
    ASSERT_GE(devices.size(), 2u);
    cl::Device overridden(devices[0], true), other(devices[1], true);
    // Read before any override, so that it can show later that changing the type left the memory
    // size alone.
    const cl_ulong realMemory = overridden.getInfo<CL_DEVICE_GLOBAL_MEM_SIZE>();
    cltest::overrideDeviceType(devices[0], CL_DEVICE_TYPE_GPU);
    EXPECT_EQ(overridden.getInfo<CL_DEVICE_TYPE>(), cl_device_type{CL_DEVICE_TYPE_GPU});
    EXPECT_EQ(other.getInfo<CL_DEVICE_TYPE>(), cl_device_type{CL_DEVICE_TYPE_CPU});
    EXPECT_EQ(overridden.getInfo<CL_DEVICE_GLOBAL_MEM_SIZE>(), realMemory);

    // nullptr answers for every device; the exact device's answer wins.
    cltest::overrideDeviceType(nullptr, CL_DEVICE_TYPE_ACCELERATOR);
    EXPECT_EQ(overridden.getInfo<CL_DEVICE_TYPE>(), cl_device_type{CL_DEVICE_TYPE_GPU});
    EXPECT_EQ(other.getInfo<CL_DEVICE_TYPE>(), cl_device_type{CL_DEVICE_TYPE_ACCELERATOR});
}

TEST_F(LayerInfoOverride, MaxWorkItemSizesOfAnyLength) {
    // Lengths of 2 and 4 avoid the common three dimensions, so a size fixed at three would be
    // noticed.
    for (const std::vector<size_t>& sizes : {std::vector<size_t>{1024, 64}, std::vector<size_t>{1024, 1024, 64, 8}}) {
        SCOPED_TRACE(sizes.size());
        cltest::overrideMaxWorkItemSizes(device, sizes);
        size_t bytes = 0;
        ASSERT_EQ(clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_SIZES, 0, nullptr, &bytes), CL_SUCCESS);
        EXPECT_EQ(bytes, sizes.size() * sizeof(size_t));
        cl::Device wrapped(device, true);
        EXPECT_EQ(wrapped.getInfo<CL_DEVICE_MAX_WORK_ITEM_SIZES>(), cl::vector<size_t>(sizes.begin(), sizes.end()));
        // Overriding the sizes changes the number of dimensions too, so the two answers cannot
        // contradict each other.
        EXPECT_EQ(wrapped.getInfo<CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS>(), sizes.size());
    }
}

TEST_F(LayerInfoOverride, ValueBufferSmallerThanTheAnswerIsRefused) {
    cltest::overrideDeviceType(device, CL_DEVICE_TYPE_GPU);
    // A cl_uint has 4 bytes and the answer has 8. The call must be refused as a whole: a cut-off
    // value must not be written.
    cl_uint tooSmall = 0;
    EXPECT_EQ(clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof tooSmall, &tooSmall, nullptr), CL_INVALID_VALUE);
    EXPECT_EQ(tooSmall, 0u);
}

TEST_F(LayerInfoOverride, FailedQueryFailsBothWaysAndWritesNothing) {
    cltest::failDeviceInfo(device, CL_DEVICE_GLOBAL_MEM_SIZE, CL_INVALID_OPERATION);
    // The odd starting values of size and value show that a failed query writes neither, whether
    // it asks for the size or for the value.
    size_t size = 12345;
    EXPECT_EQ(clGetDeviceInfo(device, CL_DEVICE_GLOBAL_MEM_SIZE, 0, nullptr, &size), CL_INVALID_OPERATION);
    EXPECT_EQ(size, 12345u);
    cl_ulong value = 777;
    EXPECT_EQ(clGetDeviceInfo(device, CL_DEVICE_GLOBAL_MEM_SIZE, sizeof value, &value, &size), CL_INVALID_OPERATION);
    EXPECT_EQ(value, 777u);
    EXPECT_EQ(size, 12345u);
    cl_ulong local = 0;
    // The failure belongs to one parameter; another memory query on the same device still
    // succeeds.
    EXPECT_EQ(clGetDeviceInfo(device, CL_DEVICE_LOCAL_MEM_SIZE, sizeof local, &local, nullptr), CL_SUCCESS);
}

class LayerProgramInfoOverride : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        context = cl::Context(cl::Device(device, true));
        // The last argument builds the program at once, so build status and binaries exist before
        // a test overrides anything.
        program = cl::Program(context, doublingSource, true);
    }

    cl::Context context;
    cl::Program program;
};

TEST_F(LayerProgramInfoOverride, BuildLogText) {
    const std::string log = "line one\nline two\n";
    cltest::overrideBuildLog(log);
    size_t size = 0;
    ASSERT_EQ(clGetProgramBuildInfo(program(), device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size), CL_SUCCESS);
    // The text has 18 characters and the reported size is 19, because OpenCL counts the
    // terminating null.
    EXPECT_EQ(size, log.size() + 1);
    // Filled with x so that the final null can only come from the call.
    std::vector<char> text(size, 'x');
    ASSERT_EQ(clGetProgramBuildInfo(program(), device, CL_PROGRAM_BUILD_LOG, size, text.data(), nullptr), CL_SUCCESS);
    EXPECT_EQ(std::string(text.data(), size), log + '\0');
    // The wrapper strips the terminator, so here the log compares equal without it.
    EXPECT_EQ(program.getBuildInfo<CL_PROGRAM_BUILD_LOG>(cl::Device(device, true)), log);
    cl_build_status status = CL_BUILD_NONE;
    EXPECT_EQ(clGetProgramBuildInfo(program(), device, CL_PROGRAM_BUILD_STATUS, sizeof status, &status, nullptr), CL_SUCCESS);
    EXPECT_EQ(status, CL_BUILD_SUCCESS) << "other build queries still reach PoCL";
}

TEST_F(LayerProgramInfoOverride, BuildLogQueryFails) {
    cltest::failBuildLog(CL_INVALID_PROGRAM);
    size_t size = 5;
    EXPECT_EQ(clGetProgramBuildInfo(program(), device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size), CL_INVALID_PROGRAM);
    // Exactly 8 bytes are offered with known text in them; the text and the 5 in size must both
    // survive the failed queries.
    char text[8] = "intact";
    EXPECT_EQ(clGetProgramBuildInfo(program(), device, CL_PROGRAM_BUILD_LOG, sizeof text, text, nullptr), CL_INVALID_PROGRAM);
    EXPECT_STREQ(text, "intact");
    EXPECT_EQ(size, 5u);
}

TEST_F(LayerProgramInfoOverride, BinariesFailWhileSizesAnswer) {
    cltest::failProgramInfo(CL_PROGRAM_BINARIES, CL_OUT_OF_HOST_MEMORY);
    // A single size_t is enough, because the context has one device and so the program has one
    // binary.
    size_t binarySize = 0;
    ASSERT_EQ(clGetProgramInfo(program(), CL_PROGRAM_BINARY_SIZES, sizeof binarySize, &binarySize, nullptr), CL_SUCCESS);
    ASSERT_GT(binarySize, 0u);
    std::vector<unsigned char> binary(binarySize, 0xAB);
    // This query takes an array of pointers, one for each device, and its size argument is that of
    // the array and not of the binary.
    unsigned char* binaries[] = {binary.data()};
    EXPECT_EQ(clGetProgramInfo(program(), CL_PROGRAM_BINARIES, sizeof binaries, binaries, nullptr), CL_OUT_OF_HOST_MEMORY);
    // The fill bytes are still in place, so the failed query did not write through the pointer it
    // was given.
    EXPECT_EQ(binary, std::vector<unsigned char>(binarySize, 0xAB));
}
