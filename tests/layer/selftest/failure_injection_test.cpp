/*
 * Checks that a chosen call to an OpenCL function can be made to fail with a chosen status without
 * reaching the real library. The fixture builds real objects first and then resets the layer, so
 * each test starts with clean counters; a test requests a failure, makes the call and checks the
 * status, the outputs and the counts. Requests count calls from the moment they are made, and
 * belong to one function only.
 */
#include "LayerTest.h"

#include <functional>
#include <stdexcept>

class LayerFailureInjection : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        cl_int status = CL_SUCCESS;
        context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        queue = clCreateCommandQueue(context, device, 0, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        program = clCreateProgramWithSource(context, 1, &doublingSource, nullptr, &status);
        ASSERT_EQ(clBuildProgram(program, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS);
        buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, 64, nullptr, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        // Comes last so that the calls and objects of this setup are not counted; the tests
        // compare callCount and createdObjects with exact numbers.
        cltest::reset();
    }

    void TearDown() override {
        // Comes first, so that a failure a test requested but did not use up cannot hit the
        // releases below.
        cltest::reset();
        clReleaseMemObject(buffer);
        clReleaseProgram(program);
        clReleaseCommandQueue(queue);
        clReleaseContext(context);
    }

    // A probe that needs no object and changes none, so its status depends only on the failure
    // requested.
    cl_int platformCallStatus() {
        cl_uint count = 0;
        return clGetPlatformIDs(0, nullptr, &count);
    }

    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    cl_program program = nullptr;
    cl_mem buffer = nullptr;
};

TEST_F(LayerFailureInjection, NthCallCountsFromNow) {
    struct Case {
        const char* name;
        bool andLater;
        std::vector<cl_int> statuses;  // of the next four calls
    };
    const Case cases[] = {
        {"only the second", false, {CL_SUCCESS, CL_OUT_OF_RESOURCES, CL_SUCCESS, CL_SUCCESS}},
        {"the second and later", true, {CL_SUCCESS, CL_OUT_OF_RESOURCES, CL_OUT_OF_RESOURCES, CL_OUT_OF_RESOURCES}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cltest::reset();
        platformCallStatus();  // calls made before the request do not count
        platformCallStatus();
        // Two calls have been made by now, so the second call after the request is the fourth
        // overall; counting from the start would make the first probe fail under the later form.
        if (c.andLater)
            cltest::failCallsFrom("clGetPlatformIDs", 2, CL_OUT_OF_RESOURCES);
        else
            cltest::failCall("clGetPlatformIDs", 2, CL_OUT_OF_RESOURCES);
        std::vector<cl_int> statuses;
        for (int i = 0; i < 4; ++i) statuses.push_back(platformCallStatus());
        EXPECT_EQ(statuses, c.statuses);
    }
}

TEST_F(LayerFailureInjection, OtherFunctionsAreNotTouched) {
    cltest::failCallsFrom("clGetDeviceIDs", 1, CL_DEVICE_NOT_FOUND);
    EXPECT_EQ(platformCallStatus(), CL_SUCCESS);
}

TEST_F(LayerFailureInjection, CallZeroIsRefused) {
    // Calls are numbered from 1, so 0 names no call and is refused when requested.
    EXPECT_THROW(cltest::failCall("clFinish", 0, CL_OUT_OF_RESOURCES), std::invalid_argument);
}

TEST_F(LayerFailureInjection, FailedCallDoesNotReachPocl) {
    // An odd starting value: had the call reached PoCL, it would have been replaced by the number
    // of platforms.
    cl_uint count = 777;
    cltest::failCall("clGetPlatformIDs", 1, CL_OUT_OF_HOST_MEMORY);
    EXPECT_EQ(clGetPlatformIDs(0, nullptr, &count), CL_OUT_OF_HOST_MEMORY);
    EXPECT_EQ(count, 777u);

    // Asks for the context's real reference count, which shows whether a release took effect
    // whatever status it returned.
    const auto references = [this] {
        cl_uint count = 0;
        clGetContextInfo(context, CL_CONTEXT_REFERENCE_COUNT, sizeof count, &count, nullptr);
        return count;
    };
    // The extra reference is the one given up by the successful release at the end, so the
    // fixture's own reference is left for TearDown.
    clRetainContext(context);
    const cl_uint retained = references();
    cltest::failCall("clReleaseContext", 1, CL_INVALID_CONTEXT);
    EXPECT_EQ(clReleaseContext(context), CL_INVALID_CONTEXT);
    EXPECT_EQ(references(), retained) << "the failed release reached PoCL";
    EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
}

// Each create-style call, failed: null, the status in errcode_ret, nothing made.
TEST_F(LayerFailureInjection, FailedCreateCallReturnsNullAndWritesTheStatus) {
    using Create = std::function<void*(cl_int*)>;
    // The name goes to failCall and callCount, and the lambda makes the matching call, so the two
    // must agree. Each lambda passes its errcode_ret through, which lets the loop try it with a
    // pointer and with null.
    const std::pair<const char*, Create> cases[] = {
        {"clCreateContext",
         [&](cl_int* e) { return clCreateContext(nullptr, 1, &device, nullptr, nullptr, e); }},
        {"clCreateContextFromType",
         [&](cl_int* e) { return clCreateContextFromType(nullptr, CL_DEVICE_TYPE_ALL, nullptr, nullptr, e); }},
        {"clCreateCommandQueue", [&](cl_int* e) { return clCreateCommandQueue(context, device, 0, e); }},
        {"clCreateBuffer", [&](cl_int* e) { return clCreateBuffer(context, 0, 16, nullptr, e); }},
        {"clCreateProgramWithSource",
         [&](cl_int* e) { return clCreateProgramWithSource(context, 1, &doublingSource, nullptr, e); }},
        {"clCreateKernel", [&](cl_int* e) { return clCreateKernel(program, "twice", e); }},
        {"clCreateUserEvent", [&](cl_int* e) { return clCreateUserEvent(context, e); }},
        {"clEnqueueMapBuffer",
         [&](cl_int* e) {
             cl_event event = nullptr;
             return clEnqueueMapBuffer(queue, buffer, CL_TRUE, CL_MAP_WRITE, 0, 64, 0, nullptr, &event, e);
         }},
    };
    for (const auto& [function, create] : cases) {
        SCOPED_TRACE(function);
        // Clears the counts of the previous case, so the created objects and the count of 2 belong
        // to this function alone.
        cltest::reset();
        cltest::failCall(function, 1, CL_OUT_OF_RESOURCES);
        cl_int status = CL_SUCCESS;
        EXPECT_EQ(create(&status), nullptr);
        EXPECT_EQ(status, CL_OUT_OF_RESOURCES);
        EXPECT_EQ(cltest::createdObjects(), cltest::ObjectCounts{});
        // The first request covered one call and is used up, so the second attempt needs a request
        // of its own, again as call 1.
        cltest::failCall(function, 1, CL_OUT_OF_RESOURCES);
        EXPECT_EQ(create(nullptr), nullptr) << "without errcode_ret";
        EXPECT_EQ(cltest::callCount(function), 2u);
    }
}

TEST_F(LayerFailureInjection, WrapperSeesTheInjectedStatus) {
    cltest::failCall("clCreateBuffer", 1, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    // Retains the context, so the wrapper's destructor does not take the fixture's reference.
    cl::Context wrapped(context, true);
    // The wrapper turns the failing status into cl::Error; the test needs the exact code in it,
    // not merely that something was thrown.
    try {
        cl::Buffer failed(wrapped, CL_MEM_READ_WRITE, 16);
        FAIL() << "the buffer was made";
    } catch (const cl::Error& error) {
        EXPECT_EQ(error.err(), CL_MEM_OBJECT_ALLOCATION_FAILURE);
    }
    EXPECT_NO_THROW(cl::Buffer(wrapped, CL_MEM_READ_WRITE, 16)) << "only the first call fails";
}
