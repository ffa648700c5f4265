// The process-wide pool of device buffers kept between runs, and the set of
// buffers one kernel run borrows from it. Only buffers without host memory
// are kept (a run's copied buffers and its staging buffers), keyed by the
// (platform, device) pair, the OpenCL flags and the size in bytes; each pair
// keeps at most its bound in bytes, least recently used first out. The bound
// is QUORCL_BUFFER_POOL_BYTES where set, else the smaller of 1 GiB (256 MiB
// in a 32-bit process) and a quarter of the device's global memory; 0 keeps
// nothing, and a run then makes and releases its buffers exactly as without
// a pool. The host's cleanup message empties the pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>

#include "opencl/OpenCL.h"
#include "opencl/QuorCLDeviceKey.h"
#include "opencl/QuorCLKeptObjects.h"

struct QuorCLBufferKey {
    QuorCLDeviceKey device;
    cl_mem_flags flags;
    std::size_t bytes;

    bool operator==(const QuorCLBufferKey& other) const {
        return device == other.device && flags == other.flags && bytes == other.bytes;
    }
};

struct QuorCLBufferKeyHash {
    std::size_t operator()(const QuorCLBufferKey& key) const;
};

// A buffer lent to one run: where it came from, and the cleanup it was lent
// before (a buffer lent before a cleanup is not kept when it comes back).
struct QuorCLLentBuffer {
    cl::Buffer buffer;
    QuorCLBufferKey key;
    std::uint64_t generation;
    bool keepable;
};

// Whether a status of making or filling a buffer says that memory ran out
// (-4, -5, -6, and -61 from a driver that refuses a size it cannot place):
// what the pool gives back may let the call succeed.
bool IsOutOfMemoryStatus(cl_int status);

class QuorCLBufferPool {
public:
    // The device's bound in bytes, read on the first borrow for the pair
    // (and again after a cleanup).
    static constexpr const char* kBoundVariable = "QUORCL_BUFFER_POOL_BYTES";

    // A kept buffer of the key, or a new one made on the context; throws
    // QuorCLError when making it fails. The caller owns what it is lent.
    QuorCLLentBuffer borrowBuffer(const cl::Context& context, const cl::Device& device,
                                  const QuorCLBufferKey& key);
    // Keeps the buffer for a later run, letting the least recently used go
    // beyond the bound; releases it instead when the pair keeps nothing or the
    // pool was emptied while it was lent out.
    void returnBuffer(QuorCLLentBuffer lent);
    // Releases every buffer kept for the pair, whose bound stays; false when
    // it kept none. Buffers lent out are not touched.
    bool releaseDeviceBuffers(const QuorCLDeviceKey& key);
    // Releases every kept buffer and forgets every pair's bound.
    void deleteAllBuffers();

private:
    using Store = QuorCLKeptObjects<QuorCLBufferKey, cl::Buffer, QuorCLBufferKeyHash>;
    struct DeviceBuffers {
        QuorCLDeviceKey key;
        Store store;
    };
    // Under the mutex: the pair's kept buffers, null when it has none yet.
    DeviceBuffers* findDevice(const QuorCLDeviceKey& key);

    // Destroyed in reverse: mutex, the pairs with their kept buffers.
    std::list<DeviceBuffers> devices;
    std::uint64_t generation = 0;
    std::mutex mutex;  // QuorCLLockOrder.h, 6: no OpenCL call while it is held
};

extern QuorCLBufferPool bufferPool;

// The buffers one kernel run borrows, given back when it is over, in the
// order they were borrowed: kept for the next run unless an OpenCL call on
// one failed, or the queue may still be using them. A buffer that cannot be
// made for want of memory is made once more after the pool has released what
// it keeps for the device, where it kept anything.
class QuorCLBorrowedBuffers {
public:
    QuorCLBorrowedBuffers(const cl::Context& context, const cl::Device& device, int platformIndex,
                          int deviceIndex);
    ~QuorCLBorrowedBuffers();
    QuorCLBorrowedBuffers(const QuorCLBorrowedBuffers&) = delete;
    QuorCLBorrowedBuffers& operator=(const QuorCLBorrowedBuffers&) = delete;

    // A buffer without host memory, from the pool or new; the reference is
    // valid for the run. Throws QuorCLError.
    const cl::Buffer& borrow(cl_mem_flags flags, std::size_t bytes);
    // A buffer over host memory, made for this run and released after it.
    const cl::Buffer& make(cl_mem_flags flags, std::size_t bytes, void* hostMemory);
    // The run needs the buffer no more, though the queue may still use it (a
    // staging buffer): with the pool off it is released now, as a buffer of
    // the run's own would be; else it waits for the end of the run.
    void doneWith(const cl::Buffer& buffer);
    // Making or filling one of the run's buffers failed with the status: when
    // memory ran out and the pool let go of buffers it kept for the device,
    // true, and the call is worth one more try.
    bool freeMemoryAfter(cl_int status);
    // An OpenCL call on the buffer failed: it is released, never kept.
    void spoil(const cl::Buffer& buffer);
    // The queue could not be drained: nothing goes back to the pool.
    void spoilAll() { allSpoiled = true; }

private:
    struct Borrowed {
        QuorCLLentBuffer lent;
        bool spoiled;
    };
    Borrowed* find(const cl::Buffer& buffer);

    const cl::Context& context;
    const cl::Device& device;
    QuorCLDeviceKey deviceKey;
    std::deque<Borrowed> borrowed;  // a deque: references stay valid
    bool allSpoiled = false;
};
