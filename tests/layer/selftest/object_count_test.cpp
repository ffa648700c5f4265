/*
 * Checks the layer's two tallies: liveObjects, which follows references still held, and
 * createdObjects, which follows objects made. The tests drive OpenCL through raw calls and through
 * the C++ wrappers, then compare the tallies with a snapshot or with expected counts. Retains and
 * releases move the first tally and leave the second alone. Where wrappers are in play, the
 * snapshot is taken after they are built, so that the references they hold cancel out of the
 * comparison.
 */
#include "LayerTest.h"

#include <sstream>

using LayerObjectCount = LayerTest;

namespace {

const char* const twoKernelSource =
    "__kernel void first(__global int* a) { a[0] = 1; }\n"
    "__kernel void second(__global int* a) { a[0] = 2; }\n";

// Devices have their own parameter because a partition yields two of them while every other kind
// is made once: eachKind(1, 2) means one context, one queue and so on, but two devices.
cltest::ObjectCounts eachKind(long long n, long long devicesToo) {
    cltest::ObjectCounts counts;
    counts.contexts = counts.queues = counts.programs = counts.kernels = n;
    counts.memObjects = counts.events = counts.samplers = n;
    counts.devices = devicesToo;
    return counts;
}

}  // namespace

TEST_F(LayerObjectCount, CreationsRetainsAndReleasesOfEveryKind) {
    cl_device_id parent = partitionableDevice();
    if (parent == nullptr) GTEST_SKIP() << "no device of this machine splits in two (one compute unit)";
    cl_int status = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &parent, nullptr, nullptr, &status);
    cl_command_queue queue = clCreateCommandQueue(context, parent, 0, &status);
    cl_program program = clCreateProgramWithSource(context, 1, &doublingSource, nullptr, &status);
    ASSERT_EQ(clBuildProgram(program, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS);
    cl_kernel kernel = clCreateKernel(program, "twice", &status);
    cl_mem buffer = clCreateBuffer(context, 0, 64, nullptr, &status);
    cl_event event = clCreateUserEvent(context, &status);
    cl_sampler sampler = clCreateSampler(context, CL_FALSE, CL_ADDRESS_CLAMP, CL_FILTER_NEAREST, &status);
    cl_device_id parts[2] = {};
    // Asks for two sub-devices of one compute unit each, so two handles fit parts exactly.
    const cl_device_partition_property counts[] = {CL_DEVICE_PARTITION_BY_COUNTS, 1, 1,
                                                   CL_DEVICE_PARTITION_BY_COUNTS_LIST_END, 0};
    ASSERT_EQ(clCreateSubDevices(parent, counts, 2, parts, nullptr), CL_SUCCESS);

    EXPECT_EQ(cltest::liveObjects(), eachKind(1, 2));
    EXPECT_EQ(cltest::createdObjects(), eachKind(1, 2));

    clRetainContext(context), clRetainCommandQueue(queue), clRetainProgram(program);
    clRetainKernel(kernel), clRetainMemObject(buffer), clRetainEvent(event), clRetainSampler(sampler);
    clRetainDevice(parts[0]), clRetainDevice(parts[1]);
    // The live tally counts references, not distinct objects: one creation plus one retain gives 2
    // for each kind, and two sub-devices with two references each give 4.
    EXPECT_EQ(cltest::liveObjects(), eachKind(2, 4));

    // One round undoes the retains and the other undoes the creations, so a kind whose release
    // went uncounted would stay above zero.
    for (int twice = 0; twice < 2; ++twice) {
        clReleaseSampler(sampler), clReleaseEvent(event), clReleaseMemObject(buffer);
        clReleaseKernel(kernel), clReleaseProgram(program), clReleaseCommandQueue(queue);
        clReleaseContext(context), clReleaseDevice(parts[0]), clReleaseDevice(parts[1]);
    }
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
    // Unchanged since the creations: retaining adds no object and releasing takes none away from
    // this tally.
    EXPECT_EQ(cltest::createdObjects(), eachKind(1, 2));
}

TEST_F(LayerObjectCount, RootDeviceReferencesBalance) {
    // OpenCL itself leaves the reference count of a root device alone, yet the layer tallies the
    // call, so an unbalanced retain becomes visible. Nothing is created, hence the empty created
    // tally at the end.
    clRetainDevice(device);
    EXPECT_EQ(cltest::liveObjects().devices, 1);
    clReleaseDevice(device);
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
    EXPECT_EQ(cltest::createdObjects(), cltest::ObjectCounts{});
}

TEST_F(LayerObjectCount, EnqueueCallsMakeEventsOnlyWhenAsked) {
    // Passing true makes the wrapper retain the device, so its later release is matched and the
    // fixture's handle is left as it was.
    cl::Context context(cl::Device(device, true));
    cl::CommandQueue queue(context, cl::Device(device, true));
    const cltest::ObjectCounts before = cltest::liveObjects();
    cl_event marker = nullptr;
    ASSERT_EQ(clEnqueueMarkerWithWaitList(queue(), 0, nullptr, &marker), CL_SUCCESS);
    ASSERT_EQ(clEnqueueBarrierWithWaitList(queue(), 0, nullptr, nullptr), CL_SUCCESS);
    // Two commands were enqueued, but the barrier was given a null event pointer, so only the
    // marker adds an event.
    EXPECT_EQ((cltest::liveObjects() - before).events, 1);
    clWaitForEvents(1, &marker);
    clReleaseEvent(marker);
    EXPECT_EQ(cltest::liveObjects(), before);
}

TEST_F(LayerObjectCount, CallsThatFailInPoclCreateNothing) {
    cl::Context context(cl::Device(device, true));
    cl::Program program(context, doublingSource, true);
    // The created tally is compared here, not the live one, because an object made and released
    // again within a failing call would cancel out of the live tally.
    const cltest::ObjectCounts before = cltest::createdObjects();
    cl_int status = CL_SUCCESS;
    EXPECT_EQ(clCreateKernel(program(), "nosuchkernel", &status), nullptr);
    EXPECT_NE(status, CL_SUCCESS);
    // The two access flags exclude each other, so the buffer is refused for its flags and not for
    // its size.
    EXPECT_EQ(clCreateBuffer(context(), CL_MEM_WRITE_ONLY | CL_MEM_READ_ONLY, 16, nullptr, &status), nullptr);
    EXPECT_EQ(cltest::createdObjects(), before);
}

TEST_F(LayerObjectCount, KernelsInProgramCountEachKernel) {
    cl::Context context(cl::Device(device, true));
    cl::Program program(context, twoKernelSource, true);
    const cltest::ObjectCounts before = cltest::liveObjects();
    {
        // The inner scope destroys the kernel wrappers, and with them their references, before the
        // last comparison.
        std::vector<cl::Kernel> kernels;
        program.createKernels(&kernels);
        ASSERT_EQ(kernels.size(), 2u);
        // One call hands back both kernels, so the tally has to grow by the number of handles and
        // not by the number of calls.
        EXPECT_EQ((cltest::liveObjects() - before).kernels, 2);
    }
    EXPECT_EQ(cltest::liveObjects(), before);
}

TEST_F(LayerObjectCount, WrapperObjectsLeaveNothingAlive) {
    EXPECT_EQ(runTwice(device, {1, 2}), (std::vector<cl_int>{2, 4}));
    EXPECT_EQ(cltest::liveObjects(), cltest::ObjectCounts{});
    const cltest::ObjectCounts made = cltest::createdObjects();
    EXPECT_EQ(made.contexts, 1);
    EXPECT_EQ(made.queues, 1);
    EXPECT_EQ(made.memObjects, 1);
}

TEST_F(LayerObjectCount, LeakShowsInTheDifference) {
    cl::Context context(cl::Device(device, true));
    const cltest::ObjectCounts before = cltest::liveObjects();
    cl_int status = CL_SUCCESS;
    // A raw handle has no wrapper to release it, so the reference stays until the explicit release
    // below.
    cl_mem leaked = clCreateBuffer(context(), 0, 16, nullptr, &status);
    std::ostringstream text;
    // Subtraction binds tighter than the stream operator, so the difference is printed; the
    // context and device held by the wrapper cancel out and only memObjects=1 remains.
    text << cltest::liveObjects() - before;
    EXPECT_EQ(text.str(),
              "{contexts=0 queues=0 programs=0 kernels=0 memObjects=1 events=0 samplers=0 devices=0}");
    EXPECT_NE(cltest::liveObjects(), before);
    clReleaseMemObject(leaked);
    EXPECT_EQ(cltest::liveObjects(), before);
}
