// The discrete mode: use-host-ptr buffers with memory of their own, synced
// with the host's memory at creation, map and unmap only.
#include "LayerTest.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr size_t kInts = 8;
constexpr size_t kBytes = kInts * sizeof(cl_int);
// An int whose bytes all equal the marker byte, which is how host memory reads, int by int, while
// it is out of date. Built with memset so that it follows the marker byte if that changes.
const cl_int kStale = [] {
    cl_int value;
    std::memset(&value, cltest::staleHostMemoryByte, sizeof value);
    return value;
}();

// Gives kInts consecutive values: counting(1) is 1 to 8, counting(50) is 50 to 57.
std::vector<cl_int> counting(cl_int from) {
    std::vector<cl_int> values(kInts);
    for (size_t i = 0; i < kInts; ++i) values[i] = from + static_cast<cl_int>(i);
    return values;
}

// A context and queue on the first device, and buffers over host memory of
// kInts ints, counting from 1.
class LayerDiscreteMemory : public LayerTest {
protected:
    // The mode is switched on before any buffer is made, because a buffer gets a device copy only
    // if it is created while the mode is on.
    void SetUp() override {
        LayerTest::SetUp();
        cltest::setDiscreteMemory(true);
        cl_int status = CL_SUCCESS;
        context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        queue = clCreateCommandQueue(context, device, 0, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        host = counting(1);
    }

    // The null checks matter because GoogleTest runs TearDown even when an ASSERT has ended SetUp
    // early. The base class is torn down last, after the objects are released.
    void TearDown() override {
        if (queue != nullptr) clReleaseCommandQueue(queue);
        if (context != nullptr) clReleaseContext(context);
        LayerTest::TearDown();
    }

    // Makes a buffer over the member host, so tests can compare host directly with what the device
    // holds. It uses EXPECT because ASSERT cannot appear in a function that returns a value; after
    // a failure the caller gets whatever clCreateBuffer returned.
    cl_mem hostBuffer(cl_mem_flags flags) {
        cl_int status = CL_SUCCESS;
        cl_mem buffer = clCreateBuffer(context, flags | CL_MEM_USE_HOST_PTR, kBytes, host.data(), &status);
        EXPECT_EQ(status, CL_SUCCESS);
        return buffer;
    }

    // Reads the device's memory into a vector of its own and leaves host alone, so both sides can
    // be compared separately. The read blocks on an in-order queue, so commands queued earlier
    // have taken effect.
    std::vector<cl_int> deviceValues(cl_mem buffer) {
        std::vector<cl_int> values(kInts, 0);
        EXPECT_EQ(clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, kBytes, values.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
        return values;
    }

    // Blocks until the values are taken, so a caller may pass a temporary such as counting(50).
    void setDeviceValues(cl_mem buffer, const std::vector<cl_int>& values) {
        EXPECT_EQ(clEnqueueWriteBuffer(queue, buffer, CL_TRUE, 0, kBytes, values.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
    }

    // The doubling kernel over the buffer, finished.
    void runTwiceOn(cl_mem buffer) {
        cl_int status = CL_SUCCESS;
        cl_program program = clCreateProgramWithSource(context, 1, &doublingSource, nullptr, &status);
        ASSERT_EQ(clBuildProgram(program, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS);
        cl_kernel kernel = clCreateKernel(program, "twice", &status);
        ASSERT_EQ(clSetKernelArg(kernel, 0, sizeof buffer, &buffer), CL_SUCCESS);
        const size_t global = kInts;
        ASSERT_EQ(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr),
                  CL_SUCCESS);
        // Finishing here lets a test look at host right after the helper returns: if it still
        // holds the marker, that is not because the kernel has yet to run.
        ASSERT_EQ(clFinish(queue), CL_SUCCESS);
        clReleaseKernel(kernel);
        clReleaseProgram(program);
    }

    // The expected content of host memory that has not been synced: count ints of the marker.
    std::vector<cl_int> stale(size_t count = kInts) const { return std::vector<cl_int>(count, kStale); }

    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    std::vector<cl_int> host;
};

cl_bool hostUnifiedMemory(cl_device_id device) {
    // Starts as 7, neither CL_TRUE nor CL_FALSE, so a query that succeeds without writing an
    // answer is noticed.
    cl_bool shared = 7;
    EXPECT_EQ(clGetDeviceInfo(device, CL_DEVICE_HOST_UNIFIED_MEMORY, sizeof shared, &shared, nullptr), CL_SUCCESS);
    return shared;
}

}  // namespace

TEST_F(LayerDiscreteMemory, EveryDeviceSaysItDoesNotShareHostMemory) {
    for (cl_device_id each : devices) EXPECT_EQ(hostUnifiedMemory(each), CL_FALSE);
    cltest::overrideDeviceInfo(device, CL_DEVICE_HOST_UNIFIED_MEMORY, cl_bool{CL_TRUE});
    EXPECT_EQ(hostUnifiedMemory(device), CL_TRUE) << "an answer a test gives wins";
    // Reset drops both the override and the mode, so the CL_TRUE checked next is the real device's
    // answer and not the one given above.
    cltest::reset();
    EXPECT_EQ(hostUnifiedMemory(device), CL_TRUE) << "PoCL's CPU devices share host memory";
}

// Creation copies the host's memory to the device; the host's memory is the
// marker afterwards, unless the kernel cannot write the buffer.
TEST_F(LayerDiscreteMemory, CreationCopiesToTheDevice) {
    struct Case {
        const char* name;
        cl_mem_flags flags;
        bool hostKeepsValues;
    };
    // Flags of 0 mean read-write in OpenCL, so that case must behave like the first. Only the
    // read-only buffer leaves the host's values in place, since no kernel can make them out of
    // date.
    const Case cases[] = {
        {"read-write", CL_MEM_READ_WRITE, false},
        {"no access flag", 0, false},
        {"write-only", CL_MEM_WRITE_ONLY, false},
        {"read-only", CL_MEM_READ_ONLY, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled anew for each case, because the case before may have left the marker in host.
        host = counting(1);
        cl_mem buffer = hostBuffer(c.flags);
        EXPECT_EQ(host, c.hostKeepsValues ? counting(1) : stale());
        EXPECT_EQ(deviceValues(buffer), counting(1));
        // Exactly one copy also shows that the buffer of the previous case took its copy with it
        // when released.
        EXPECT_EQ(cltest::liveDeviceCopies(), 1u);
        cl_mem_flags flags = 0;
        void* hostPtr = nullptr;
        EXPECT_EQ(clGetMemObjectInfo(buffer, CL_MEM_FLAGS, sizeof flags, &flags, nullptr), CL_SUCCESS);
        EXPECT_EQ(clGetMemObjectInfo(buffer, CL_MEM_HOST_PTR, sizeof hostPtr, &hostPtr, nullptr), CL_SUCCESS);
        // Queries must answer as for an ordinary use-host-ptr buffer, with the caller's flags and
        // pointer, although the data lives in separate device memory.
        EXPECT_EQ(flags, c.flags | CL_MEM_USE_HOST_PTR);
        EXPECT_EQ(hostPtr, host.data());
        clReleaseMemObject(buffer);
    }
}

// A kernel, a write and a copy change the device's memory only: the host's
// memory keeps the marker until a map.
TEST_F(LayerDiscreteMemory, HostMemoryIsNotUpdatedWithoutAMap) {
    cl_mem buffer = hostBuffer(CL_MEM_READ_WRITE);
    runTwiceOn(buffer);
    EXPECT_EQ(host, stale());
    EXPECT_EQ(deviceValues(buffer), (std::vector<cl_int>{2, 4, 6, 8, 10, 12, 14, 16}));

    setDeviceValues(buffer, counting(50));
    cl_int status = CL_SUCCESS;
    // A temporary is enough as the source, since CL_MEM_COPY_HOST_PTR copies the values during
    // creation.
    cl_mem other = clCreateBuffer(context, CL_MEM_COPY_HOST_PTR, kBytes, counting(90).data(), &status);
    ASSERT_EQ(status, CL_SUCCESS);
    // Half of 32 bytes is 4 ints, so 90 to 93 replace the first half of 50 to 57 and 54 to 57
    // stay.
    ASSERT_EQ(clEnqueueCopyBuffer(queue, other, buffer, 0, 0, kBytes / 2, 0, nullptr, nullptr), CL_SUCCESS);
    ASSERT_EQ(clFinish(queue), CL_SUCCESS);
    EXPECT_EQ(host, stale());
    EXPECT_EQ(deviceValues(buffer), (std::vector<cl_int>{90, 91, 92, 93, 54, 55, 56, 57}));

    // The host's own writes do not reach the device either.
    host = counting(-100);
    EXPECT_EQ(deviceValues(buffer), (std::vector<cl_int>{90, 91, 92, 93, 54, 55, 56, 57}));
    clReleaseMemObject(other);
    clReleaseMemObject(buffer);
}

// A map of ints [2, 6) after the kernel: what the host's region holds once
// mapped, and what the device holds after the host writes 99s there and unmaps.
TEST_F(LayerDiscreteMemory, MapAndUnmapSyncTheMappedRegion) {
    struct Case {
        const char* name;
        cl_map_flags flags;
        cl_bool blocking;
        bool hostGetsResults;
        bool deviceGetsWrites;
    };
    // A plain write map still brings the results to the host, because OpenCL promises current
    // contents for it; only the invalidating map skips that copy. The device receives the host's
    // changes for every map that asks for writing, and none for a read map.
    const Case cases[] = {
        {"read, blocking", CL_MAP_READ, CL_TRUE, true, false},
        {"read, non-blocking", CL_MAP_READ, CL_FALSE, true, false},
        {"write", CL_MAP_WRITE, CL_FALSE, true, true},
        {"read and write", CL_MAP_READ | CL_MAP_WRITE, CL_TRUE, true, true},
        {"write, invalidating", CL_MAP_WRITE_INVALIDATE_REGION, CL_FALSE, false, true},
    };
    const std::vector<cl_int> results{2, 4, 6, 8, 10, 12, 14, 16};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = counting(1);
        cl_mem buffer = hostBuffer(CL_MEM_READ_WRITE);
        runTwiceOn(buffer);

        // Four ints from index 2 give a byte offset of 8 and a size of 16, over the results 6, 8,
        // 10 and 12.
        const size_t first = 2, count = 4;
        cl_event mapped = nullptr;
        cl_int status = CL_SUCCESS;
        auto* region = static_cast<cl_int*>(clEnqueueMapBuffer(queue, buffer, c.blocking, c.flags,
                                                               first * sizeof(cl_int), count * sizeof(cl_int),
                                                               0, nullptr, &mapped, &status));
        ASSERT_EQ(status, CL_SUCCESS);
        EXPECT_EQ(region, host.data() + first) << "the map returns the host's region";
        // A non-blocking map returns its pointer before the data has to be there, so the region
        // may be checked only after this event. Waiting is harmless for the blocking cases and
        // keeps one path for all.
        ASSERT_EQ(clWaitForEvents(1, &mapped), CL_SUCCESS);
        clReleaseEvent(mapped);
        // Only the mapped part may change: a read map gives marker, marker, 6, 8, 10, 12, marker,
        // marker, and the invalidating map leaves the marker everywhere.
        std::vector<cl_int> expectedHost = stale();
        if (c.hostGetsResults) std::copy_n(results.begin() + first, count, expectedHost.begin() + first);
        EXPECT_EQ(host, expectedHost);

        // Written under a read map too, to show that its unmap sends nothing to the device.
        std::fill_n(region, count, 99);
        ASSERT_EQ(clEnqueueUnmapMemObject(queue, buffer, region, 0, nullptr, nullptr), CL_SUCCESS);
        ASSERT_EQ(clFinish(queue), CL_SUCCESS);
        std::vector<cl_int> expectedDevice = results;
        // With a write map the device ends as 2, 4, 99, 99, 99, 99, 14, 16; otherwise it keeps the
        // kernel's results.
        if (c.deviceGetsWrites) std::fill_n(expectedDevice.begin() + first, count, 99);
        EXPECT_EQ(deviceValues(buffer), expectedDevice);
        // Unmapping does not put the marker back over the region: the four 99s are still there.
        EXPECT_EQ(std::count(host.begin(), host.end(), 99), static_cast<long>(count)) << "the host keeps its writes";
        clReleaseMemObject(buffer);
    }
}

TEST_F(LayerDiscreteMemory, UnmapOfAPointerNeverMappedIsRefused) {
    cl_mem buffer = hostBuffer(CL_MEM_READ_WRITE);
    // The pointer is the buffer's own host memory, but no map has returned it, so it does not
    // count as mapped.
    EXPECT_EQ(clEnqueueUnmapMemObject(queue, buffer, host.data(), 0, nullptr, nullptr), CL_INVALID_VALUE);
    clReleaseMemObject(buffer);
}

// The device copy goes with the buffer's last reference; references and
// objects are counted as for any buffer.
TEST_F(LayerDiscreteMemory, ReleaseFreesTheDeviceCopy) {
    // The fixture's context and queue are already alive, so the checks compare with this snapshot
    // and not with zero.
    const cltest::ObjectCounts before = cltest::liveObjects();
    cl_mem buffer = hostBuffer(CL_MEM_READ_WRITE);
    ASSERT_EQ(clRetainMemObject(buffer), CL_SUCCESS);
    // One reference comes from creation and one from the retain: live counts follow references,
    // while createdObjects below counts the buffer once.
    EXPECT_EQ(cltest::liveObjects().memObjects - before.memObjects, 2);
    ASSERT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
    EXPECT_EQ(cltest::liveDeviceCopies(), 1u);
    ASSERT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
    EXPECT_EQ(cltest::liveDeviceCopies(), 0u);
    EXPECT_EQ(cltest::liveObjects(), before);
    EXPECT_EQ(cltest::createdObjects().memObjects, 1);
}

// Off again after reset: a use-host-ptr buffer is the real library's own, and
// a buffer made in the mode keeps its device copy.
TEST_F(LayerDiscreteMemory, ResetTurnsTheModeOff) {
    // Has its own host memory, apart from the member host, because a buffer made in the mode and
    // one made after it live side by side here.
    std::vector<cl_int> earlier = counting(1);
    cl_int status = CL_SUCCESS;
    cl_mem copied = clCreateBuffer(context, CL_MEM_USE_HOST_PTR, kBytes, earlier.data(), &status);
    ASSERT_EQ(status, CL_SUCCESS);
    cltest::reset();
    EXPECT_EQ(hostUnifiedMemory(device), CL_TRUE);

    cl_mem shared = hostBuffer(CL_MEM_READ_WRITE);
    // The one copy belongs to the earlier buffer: reset does not free it, and the new buffer adds
    // none.
    EXPECT_EQ(cltest::liveDeviceCopies(), 1u);
    EXPECT_EQ(host, counting(1));
    runTwiceOn(shared);
    EXPECT_EQ(host, (std::vector<cl_int>{2, 4, 6, 8, 10, 12, 14, 16})) << "PoCL shares host memory";

    // The earlier buffer still behaves as discrete memory: the kernel's results show up in its
    // host memory only after the map below.
    runTwiceOn(copied);
    EXPECT_EQ(earlier, stale());
    void* region = clEnqueueMapBuffer(queue, copied, CL_TRUE, CL_MAP_READ, 0, kBytes, 0, nullptr, nullptr, &status);
    EXPECT_EQ(region, earlier.data());
    EXPECT_EQ(earlier, (std::vector<cl_int>{2, 4, 6, 8, 10, 12, 14, 16}));
    clEnqueueUnmapMemObject(queue, copied, region, 0, nullptr, nullptr);
    clFinish(queue);
    clReleaseMemObject(copied);
    clReleaseMemObject(shared);
    EXPECT_EQ(cltest::liveDeviceCopies(), 0u);
}

// Buffers without host memory, and use-host-ptr combinations OpenCL refuses,
// are the real library's.
TEST_F(LayerDiscreteMemory, OtherBuffersAreUnchanged) {
    cl_int status = CL_SUCCESS;
    cl_mem copied = clCreateBuffer(context, CL_MEM_COPY_HOST_PTR, kBytes, host.data(), &status);
    ASSERT_EQ(status, CL_SUCCESS);
    EXPECT_EQ(host, counting(1));
    EXPECT_EQ(cltest::liveDeviceCopies(), 0u);
    void* region = clEnqueueMapBuffer(queue, copied, CL_TRUE, CL_MAP_READ, 0, kBytes, 0, nullptr, nullptr, &status);
    // The buffer only copied from host, so its map returns memory elsewhere.
    EXPECT_NE(region, host.data());
    clEnqueueUnmapMemObject(queue, copied, region, 0, nullptr, nullptr);
    clFinish(queue);
    clReleaseMemObject(copied);

    // Both refused requests must fail with the OpenCL status for their mistake, leave no device
    // copy behind and not overwrite host with the marker.
    EXPECT_EQ(clCreateBuffer(context, CL_MEM_USE_HOST_PTR | CL_MEM_COPY_HOST_PTR, kBytes, host.data(), &status),
              nullptr);
    EXPECT_EQ(status, CL_INVALID_VALUE);
    EXPECT_EQ(clCreateBuffer(context, CL_MEM_USE_HOST_PTR, kBytes, nullptr, &status), nullptr);
    EXPECT_EQ(status, CL_INVALID_HOST_PTR);
    EXPECT_EQ(cltest::liveDeviceCopies(), 0u);
    EXPECT_EQ(host, counting(1));
}
