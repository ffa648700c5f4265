#include "operations/QuorCLEngine.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "zeb/ZEBErrorCodes.h"
#include "zeb/ZEBSupport.h"
#include "zeb/ZEBWaveAccess.h"
#include "zeb/ZEBWaveTypes.h"
#include "opencl/QuorCLCommandQueueFactory.h"
#include "opencl/QuorCLContextAndDeviceProvider.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLProgramCache.h"

namespace {

const char kSharedMemoryWaveMessage[] =
    "Size of __shared memory must be specified in a numeric, non-complex wave with a single point";
const char kSharedMemorySizeMessage[] =
    "Size of __shared memory must be a number of bytes from 0 to the device's address range";

// One argument's part in the run, from its memory-flag word (0 without one).
struct Argument {
    int word;
    int openCLFlags;
    void* hostData;
    std::size_t bytes;

    bool isSharedMemory() const { return (word & kMemSharedMemory) != 0; }
    bool hasBuffer() const { return (word & (kMemSharedMemory | kMemByValue)) == 0; }
    bool isStaged() const { return (word & kMemStagedTransfer) != 0; }
    bool copiesIn() const {
        return hasBuffer() && (openCLFlags & (kMemWriteOnly | kMemUseHostMemory)) == 0;
    }
    bool copiesBack() const {
        return hasBuffer() && (openCLFlags & (kMemReadOnly | kMemUseHostMemory)) == 0;
    }
    // A buffer over the wave's own memory that the kernel may write: mapping
    // it brings the wave up to date on a device that does not share host memory.
    bool synchronisesHostMemory() const {
        return hasBuffer() && (openCLFlags & kMemUseHostMemory) != 0 &&
               (openCLFlags & kMemReadOnly) == 0;
    }
};

// Waits for whatever is still enqueued when the run leaves early, so that no
// transfer touches a wave after the operation has returned. A final wait that
// fails is tried once more on the way out, as the reads may still be pending.
class QueueDrain {
public:
    explicit QueueDrain(const cl::CommandQueue& queue) : queue(queue) {}
    ~QueueDrain() {
        if (!done) queue.finish();
    }
    void finish() {
        const cl_int status = queue.finish();
        done = status == CL_SUCCESS;
        ThrowIfCLError(status);
    }

private:
    const cl::CommandQueue& queue;
    bool done = false;
};

std::vector<Argument> SizeArguments(const std::vector<waveHndl>& waves,
                                    const std::vector<int>& memoryFlags) {
    std::vector<Argument> arguments;
    arguments.reserve(waves.size());
    for (std::size_t i = 0; i < waves.size(); ++i) {
        Argument a{i < memoryFlags.size() ? memoryFlags[i] : 0, 0, nullptr, 0};
        if (a.isSharedMemory()) {
            a.bytes = SharedMemorySizeFromWave(waves[i]);
        } else {
            a.hostData = WaveData(waves[i]);
            a.bytes = WaveDataSizeInBytes(waves[i]);
        }
        arguments.push_back(a);
    }
    for (std::size_t i = 0; i < memoryFlags.size() && i < arguments.size(); ++i)
        arguments[i].openCLFlags = ConvertQuorCLFlagsToOpenCLFlags(memoryFlags[i]);
    // Words beyond the waves have no argument, but are still checked.
    for (std::size_t i = arguments.size(); i < memoryFlags.size(); ++i)
        ConvertQuorCLFlagsToOpenCLFlags(memoryFlags[i]);
    return arguments;
}

cl::Buffer CreateStagingBuffer(const cl::Context& context, std::size_t bytes) {
    cl_int status = CL_SUCCESS;
    cl::Buffer staging(context, CL_MEM_ALLOC_HOST_PTR, bytes, nullptr, &status);
    ThrowIfCLError(status);
    return staging;
}

// A buffer's memory mapped into the host. A copy that fails between the map
// and its own unmap leaves the unmap to the destructor: a buffer released
// while still mapped is never freed.
class MappedBuffer {
public:
    MappedBuffer(const cl::CommandQueue& queue, const cl::Buffer& buffer, cl_bool blocking,
                 cl_map_flags flags, std::size_t bytes)
        : queue(queue), buffer(buffer) {
        cl_int status = CL_SUCCESS;
        memory = queue.enqueueMapBuffer(buffer, blocking, flags, 0, bytes, nullptr, nullptr, &status);
        ThrowIfCLError(status);
    }
    ~MappedBuffer() {
        if (memory != nullptr) queue.enqueueUnmapMemObject(buffer, memory);
    }
    MappedBuffer(const MappedBuffer&) = delete;
    MappedBuffer& operator=(const MappedBuffer&) = delete;

    void* get() const { return memory; }
    void unmap() {
        ThrowIfCLError(queue.enqueueUnmapMemObject(buffer, memory));
        memory = nullptr;
    }

private:
    const cl::CommandQueue& queue;
    const cl::Buffer& buffer;
    void* memory = nullptr;
};

void CopyIn(const cl::Context& context, const cl::CommandQueue& queue, const Argument& a,
            const cl::Buffer& buffer) {
    if (!a.isStaged()) {
        ThrowIfCLError(queue.enqueueWriteBuffer(buffer, CL_FALSE, 0, a.bytes, a.hostData));
        return;
    }
    // The staging buffer's handle goes with this scope; OpenCL keeps it while
    // the write from its mapped memory is pending.
    const cl::Buffer staging = CreateStagingBuffer(context, a.bytes);
    MappedBuffer mapped(queue, staging, CL_TRUE, CL_MAP_WRITE, a.bytes);
    std::memcpy(mapped.get(), a.hostData, a.bytes);
    ThrowIfCLError(queue.enqueueWriteBuffer(buffer, CL_FALSE, 0, a.bytes, mapped.get()));
    mapped.unmap();
}

void CopyBack(const cl::Context& context, const cl::CommandQueue& queue, const Argument& a,
              const cl::Buffer& buffer) {
    if (!a.isStaged()) {
        ThrowIfCLError(queue.enqueueReadBuffer(buffer, CL_FALSE, 0, a.bytes, a.hostData));
        return;
    }
    const cl::Buffer staging = CreateStagingBuffer(context, a.bytes);
    MappedBuffer mapped(queue, staging, CL_TRUE, CL_MAP_WRITE, a.bytes);
    ThrowIfCLError(queue.enqueueReadBuffer(buffer, CL_TRUE, 0, a.bytes, mapped.get()));
    std::memcpy(a.hostData, mapped.get(), a.bytes);
    mapped.unmap();
}

// A map and unmap of a buffer over the wave's memory; where the device shares
// host memory this copies nothing. The final wait completes both.
void SynchroniseHostMemory(const cl::CommandQueue& queue, const Argument& a,
                           const cl::Buffer& buffer) {
    MappedBuffer mapped(queue, buffer, CL_FALSE, CL_MAP_READ, a.bytes);
    mapped.unmap();
}

// Launches that a conforming driver refuses and PoCL does not: a zero in the
// work-group size (PoCL divides by it or waits for ever) and more local memory
// than the device has (PoCL aborts, or overruns its local memory). PoCL's own
// sum of the local arguments may wrap around, so the arguments are also summed
// here, saturating.
void RefuseZeroWorkGroupSize(const cl::NDRange& local) {
    for (cl_uint d = 0; d < local.dimensions(); ++d)
        if (local.get()[d] == 0) throw QuorCLError{CL_INVALID_WORK_GROUP_SIZE};
}

void RefuseLocalMemoryBeyondTheDevice(const cl::Kernel& kernel, const cl::Device& device,
                                      const std::vector<Argument>& arguments) {
    cl_ulong deviceBytes = 0;
    ThrowIfCLError(clGetDeviceInfo(device(), CL_DEVICE_LOCAL_MEM_SIZE, sizeof deviceBytes,
                                   &deviceBytes, nullptr));
    cl_ulong kernelBytes = 0;
    ThrowIfCLError(clGetKernelWorkGroupInfo(kernel(), device(), CL_KERNEL_LOCAL_MEM_SIZE,
                                            sizeof kernelBytes, &kernelBytes, nullptr));
    constexpr cl_ulong kMostBytes = std::numeric_limits<cl_ulong>::max();
    cl_ulong argumentBytes = 0;
    for (const Argument& a : arguments)
        if (a.isSharedMemory())
            argumentBytes = a.bytes > kMostBytes - argumentBytes ? kMostBytes : argumentBytes + a.bytes;
    if (kernelBytes > deviceBytes || argumentBytes > deviceBytes)
        throw QuorCLError{CL_OUT_OF_RESOURCES};
}

}  // namespace

std::size_t WaveDataSizeInBytes(waveHndl wave) {
    const std::size_t elementBytes = ElementBytesOfWaveType(WaveType(wave));
    if (elementBytes == 0) throw static_cast<int>(kNoByteSizeOrResizeFailed);
    return elementBytes * static_cast<std::size_t>(WavePoints(wave));
}

std::size_t SharedMemorySizeFromWave(waveHndl wave) {
    if (WavePoints(wave) != 1 || (WaveType(wave) & kComplexBit) != 0)
        throw std::runtime_error(kSharedMemoryWaveMessage);
    double value = 0;
    if (const int code = MDGetDPDataFromNumericWave(wave, &value)) throw code;
    // A negative, NaN or too large size would make a wild size_t.
    constexpr double kLimit = static_cast<double>(std::numeric_limits<std::size_t>::max());
    if (!(value >= 0 && value < kLimit)) throw std::runtime_error(kSharedMemorySizeMessage);
    return static_cast<std::size_t>(value);
}

int ConvertQuorCLFlagsToOpenCLFlags(int word) {
    const bool writeAndReadOnly = (word & kMemWriteOnly) && (word & kMemReadOnly);
    const bool hostAndStaged = (word & kMemUseHostMemory) && (word & kMemStagedTransfer);
    if (writeAndReadOnly || hostAndStaged) throw static_cast<int>(kBadMemoryFlags);
    return word & kOpenCLBufferFlagBits;
}

void DoOpenCLCalculation(int platform, int device, cl::NDRange global, cl::NDRange local,
                         const std::string& kernelName, const std::vector<waveHndl>& waves,
                         const std::vector<int>& memoryFlags, const std::string& source) {
    DoOpenCLCalculation(platform, device, global, local, kernelName, waves, memoryFlags, &source,
                        nullptr);
}

void DoOpenCLCalculation(int platform, int device, cl::NDRange global, cl::NDRange local,
                         const std::string& kernelName, const std::vector<waveHndl>& waves,
                         const std::vector<int>& memoryFlags,
                         const std::vector<unsigned char>& binary) {
    DoOpenCLCalculation(platform, device, global, local, kernelName, waves, memoryFlags, nullptr,
                        &binary);
}

void DoOpenCLCalculation(int platform, int device, cl::NDRange global, cl::NDRange local,
                         const std::string& kernelName, const std::vector<waveHndl>& waves,
                         const std::vector<int>& memoryFlags, const std::string* source,
                         const std::vector<unsigned char>* binary) {
    DoOpenCLCalculation(platform, device, global, local, kernelName, waves, memoryFlags,
                        source != nullptr ? QuorCLProgramBytes::Source(*source)
                                          : QuorCLProgramBytes::Binary(*binary));
}

void DoOpenCLCalculation(int platform, int device, cl::NDRange global, cl::NDRange local,
                         const std::string& kernelName, const std::vector<waveHndl>& waves,
                         const std::vector<int>& memoryFlags, const QuorCLProgramBytes& bytes) {
    // Declaration order is release order reversed: on every exit the queue is
    // drained, then buffers, kernel, program and the queue copy are released,
    // the queue goes back to the pool, and device and context are let go.
    const std::vector<Argument> arguments = SizeArguments(waves, memoryFlags);

    cl::Context context;
    cl::Device clDevice;
    contextAndDeviceProvider.getContextForPlatformAndDevice(platform, device, context, clDevice);
    const std::vector<cl::Device> deviceList{clDevice};

    QuorCLCommandQueueProvider provider(platform, device);
    const cl::CommandQueue queue = provider.commandQueue;

    const QuorCLBuiltProgram built =
        programCache.getProgram(platform, device, context, clDevice, bytes);
    if (built.status != CL_SUCCESS) {
        ZEBNotice(built.log.c_str());
        throw QuorCLError{built.status};
    }
    const cl::Program& program = built.program;

    cl_int status = CL_SUCCESS;
    const cl::Kernel kernel(program, kernelName.c_str(), &status);
    ThrowIfCLError(status);
    RefuseZeroWorkGroupSize(local);

    std::vector<cl::Buffer> buffers;
    buffers.reserve(arguments.size());
    for (const Argument& a : arguments) {
        if (!a.hasBuffer()) {
            buffers.emplace_back();
            continue;
        }
        void* hostMemory = (a.openCLFlags & kMemUseHostMemory) ? a.hostData : nullptr;
        buffers.emplace_back(context, static_cast<cl_mem_flags>(a.openCLFlags), a.bytes,
                             hostMemory, &status);
        ThrowIfCLError(status);
    }

    QueueDrain drain(queue);
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (arguments[i].copiesIn()) CopyIn(context, queue, arguments[i], buffers[i]);

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const Argument& a = arguments[i];
        const cl_uint index = static_cast<cl_uint>(i);
        // OpenCL refuses a local argument of 0 bytes; it is not left to the driver.
        if (a.isSharedMemory() && a.bytes == 0)
            status = CL_INVALID_ARG_SIZE;
        else if (a.isSharedMemory())
            status = clSetKernelArg(kernel(), index, a.bytes, nullptr);
        else if (!a.hasBuffer())
            status = clSetKernelArg(kernel(), index, a.bytes, a.hostData);
        else
            status = clSetKernelArg(kernel(), index, sizeof(cl_mem), &buffers[i]());
        ThrowIfCLError(status);
    }

    RefuseLocalMemoryBeyondTheDevice(kernel, clDevice, arguments);
    ThrowIfCLError(queue.enqueueNDRangeKernel(kernel, cl::NullRange, global, local));

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i].copiesBack()) CopyBack(context, queue, arguments[i], buffers[i]);
        if (arguments[i].synchronisesHostMemory())
            SynchroniseHostMemory(queue, arguments[i], buffers[i]);
    }
    drain.finish();
}
