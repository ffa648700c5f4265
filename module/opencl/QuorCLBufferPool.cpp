#include "opencl/QuorCLBufferPool.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "opencl/QuorCLError.h"
#include "opencl/QuorCLInfoQuery.h"
#include "opencl/QuorCLLibraryCall.h"
#include "opencl/QuorCLSerialisedDrivers.h"
#include "opencl/QuorCLSettings.h"

namespace {

// At most 1 GiB, and at most a sixteenth of the process's address space:
// 256 MiB in a 32-bit process, where a pool of 1 GiB beside a job's waves and
// its run's own buffers leaves the driver no room to place the next ones.
constexpr std::size_t kMostDefaultBound =
    std::min(std::size_t{1} << 30, std::numeric_limits<std::size_t>::max() / 16 + 1);

// QUORCL_BUFFER_POOL_BYTES where it holds a number (QuorCLSettings.h); else
// the smaller of the most above and a quarter of the device's global memory,
// and nothing for a device that does not answer.
std::size_t BoundForDevice(const cl::Device& device) {
    if (const std::optional<std::size_t> bytes = ReadSizeSetting(QuorCLBufferPool::kBoundVariable))
        return *bytes;
    try {
        cl_int status = CL_SUCCESS;
        const cl_ulong globalBytes = QueryInfo<CL_DEVICE_GLOBAL_MEM_SIZE>(device, &status);
        if (status != CL_SUCCESS) return 0;
        return static_cast<std::size_t>(std::min<cl_ulong>(globalBytes / 4, kMostDefaultBound));
    } catch (...) {
        return 0;  // a driver that throws
    }
}

cl::Buffer CreateBuffer(const cl::Context& context, cl_mem_flags flags, std::size_t bytes,
                        void* hostMemory) {
    cl_int status = CL_SUCCESS;
    cl::Buffer buffer = CallOpenCL(
        "clCreateBuffer", [&] { return cl::Buffer(context, flags, bytes, hostMemory, &status); });
    ThrowIfCLError(status);
    return buffer;
}

// make(), and once more when it fails for want of memory and the pool gave
// back what it kept for the run's device.
template <typename Make>
auto RetriedOnceForMemory(QuorCLBorrowedBuffers& buffers, Make make) -> decltype(make()) {
    try {
        return make();
    } catch (const QuorCLError& error) {
        if (!buffers.freeMemoryAfter(error.code)) throw;
    }
    return make();
}

}  // namespace

bool IsOutOfMemoryStatus(cl_int status) {
    return status == CL_MEM_OBJECT_ALLOCATION_FAILURE || status == CL_OUT_OF_RESOURCES ||
           status == CL_OUT_OF_HOST_MEMORY || status == CL_INVALID_BUFFER_SIZE;
}

std::size_t QuorCLBufferKeyHash::operator()(const QuorCLBufferKey& key) const {
    std::size_t hash = std::hash<std::size_t>{}(key.bytes);
    for (const std::size_t part :
         {static_cast<std::size_t>(key.flags), static_cast<std::size_t>(key.device.platformIndex),
          static_cast<std::size_t>(key.device.deviceIndex)})
        hash = hash * 31 + part;
    return hash;
}

// Call with the mutex held, and drop the pointer before letting it go: deleteAllBuffers empties
// the list it points into.
QuorCLBufferPool::DeviceBuffers* QuorCLBufferPool::findDevice(const QuorCLDeviceKey& key) {
    for (DeviceBuffers& d : devices)
        if (d.key == key) return &d;
    return nullptr;
}

// Hands out a kept buffer with exactly this key, or creates one. A kept buffer still has the
// contents of its last use. The key does not include the context, so one device key must go with
// one context for as long as its buffers are kept.
QuorCLLentBuffer QuorCLBufferPool::borrowBuffer(const cl::Context& context, const cl::Device& device,
                                                const QuorCLBufferKey& key) {
    // The pool's mutex is taken last: no OpenCL call and no other lock of the
    // module while it is held.
    QuorCLLentBuffer lent{cl::Buffer(), key, 0, false};
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (DeviceBuffers* d = findDevice(key.device)) {
            known = true;
            // Noted before the buffer is created: if a cleanup comes in between, the numbers
            // differ and the buffer is not kept on return.
            lent.generation = generation;
            lent.keepable = d->store.bound() != 0;
            if (std::optional<cl::Buffer> kept = d->store.take(key)) {
                lent.buffer = std::move(*kept);
                return lent;
            }
        }
    }
    if (!known) {
        // Worked out without the mutex, since it may ask the driver.
        const std::size_t bound = BoundForDevice(device);
        std::lock_guard<std::mutex> lock(mutex);
        // Another thread may have added the device while the mutex was free; without this second
        // look it would get two entries.
        DeviceBuffers* d = findDevice(key.device);
        if (d == nullptr) d = &devices.emplace_back(DeviceBuffers{key.device, Store(bound)});
        lent.generation = generation;
        lent.keepable = d->store.bound() != 0;
    }
    lent.buffer = CreateBuffer(context, key.flags, key.bytes, nullptr);
    return lent;
}

void QuorCLBufferPool::returnBuffer(QuorCLLentBuffer lent) {
    // Released after the lock is left: what the store lets go, and the
    // buffer itself when it is not kept.
    std::vector<cl::Buffer> released;
    {
        std::lock_guard<std::mutex> lock(mutex);
        DeviceBuffers* d = lent.keepable && lent.generation == generation
                               ? findDevice(lent.key.device)
                               : nullptr;
        if (d != nullptr && d->store.bound() != 0)
            released = d->store.put(lent.key, std::move(lent.buffer), lent.key.bytes);
    }
}

bool QuorCLBufferPool::releaseDeviceBuffers(const QuorCLDeviceKey& key) {
    // Released after the lock is left, as in returnBuffer.
    std::vector<cl::Buffer> released;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (DeviceBuffers* d = findDevice(key)) released = d->store.takeAll();
    }
    return !released.empty();
}

void QuorCLBufferPool::deleteAllBuffers() {
    std::list<DeviceBuffers> released;
    {
        std::lock_guard<std::mutex> lock(mutex);
        released.swap(devices);
        ++generation;
    }
    ReleaseUnderSerialisedLock(released);
}

QuorCLBorrowedBuffers::QuorCLBorrowedBuffers(const cl::Context& context, const cl::Device& device,
                                             int platformIndex, int deviceIndex)
    : context(context), device(device), deviceKey{platformIndex, deviceIndex} {}

// Commands that use the buffers must be over by now, because the pool may lend a returned buffer
// to another thread at once.
QuorCLBorrowedBuffers::~QuorCLBorrowedBuffers() {
    for (Borrowed& b : borrowed) {
        // Already emptied by doneWith.
        if (b.lent.buffer() == nullptr) continue;
        if (b.spoiled || allSpoiled || !b.lent.keepable) {
            b.lent.buffer = cl::Buffer();
            continue;
        }
        try {
            bufferPool.returnBuffer(std::move(b.lent));
        } catch (...) {
            // Not kept: released with the entry.
        }
    }
}

const cl::Buffer& QuorCLBorrowedBuffers::borrow(cl_mem_flags flags, std::size_t bytes) {
    const QuorCLBufferKey key{deviceKey, flags, bytes};
    QuorCLLentBuffer lent =
        RetriedOnceForMemory(*this, [&] { return bufferPool.borrowBuffer(context, device, key); });
    return borrowed.emplace_back(Borrowed{std::move(lent), false}).lent.buffer;
}

const cl::Buffer& QuorCLBorrowedBuffers::make(cl_mem_flags flags, std::size_t bytes,
                                              void* hostMemory) {
    QuorCLLentBuffer lent{
        RetriedOnceForMemory(*this, [&] { return CreateBuffer(context, flags, bytes, hostMemory); }),
        {deviceKey, flags, bytes}, 0, false};
    return borrowed.emplace_back(Borrowed{std::move(lent), false}).lent.buffer;
}

bool QuorCLBorrowedBuffers::freeMemoryAfter(cl_int status) {
    return IsOutOfMemoryStatus(status) && bufferPool.releaseDeviceBuffers(deviceKey);
}

QuorCLBorrowedBuffers::Borrowed* QuorCLBorrowedBuffers::find(const cl::Buffer& buffer) {
    for (Borrowed& b : borrowed)
        if (&b.lent.buffer == &buffer) return &b;
    return nullptr;
}

// Frees memory early, but only for a buffer the pool would not take; a keepable one waits for the
// destructor.
void QuorCLBorrowedBuffers::doneWith(const cl::Buffer& buffer) {
    Borrowed* b = find(buffer);
    if (b != nullptr && !b->lent.keepable) b->lent.buffer = cl::Buffer();
}

// Only sets a mark; the destructor then releases the buffer instead of returning it.
void QuorCLBorrowedBuffers::spoil(const cl::Buffer& buffer) {
    if (Borrowed* b = find(buffer)) b->spoiled = true;
}
