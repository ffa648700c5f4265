#include "operations/QuorCLEngine.h"

#include <cstring>
#include <limits>
#include <utility>

#include "zeb/ZEBErrorCodes.h"
#include "zeb/ZEBSupport.h"
#include "zeb/ZEBWaveAccess.h"
#include "zeb/ZEBWaveTypes.h"
#include "opencl/QuorCLBufferPool.h"
#include "opencl/QuorCLCommandQueueFactory.h"
#include "opencl/QuorCLContextAndDeviceProvider.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLLentKernel.h"
#include "opencl/QuorCLLibraryCall.h"
#include "opencl/QuorCLOutcomeExceptions.h"
#include "opencl/QuorCLProgramCache.h"
#include "opencl/QuorCLSerialisedDrivers.h"
#include "operations/QuorCLArgumentExplanations.h"
#include "operations/QuorCLDriverGuards.h"
#include "operations/QuorCLExplanations.h"
#include "operations/QuorCLPoCLBinaryCheck.h"
#include "operations/QuorCLRunExplanations.h"

namespace {

const char kLocalMemoryWaveMessage[] =
    "Size of __shared memory must be specified in a numeric, non-complex wave with a single point";
const char kLocalMemorySizeMessage[] =
    "Size of __shared memory must be a number of bytes from 0 to the device's address range";

// One argument's part in the run, from its memory-flag word (0 without one).
struct Argument {
    QuorCLMemoryUse use;
    void* hostData;
    std::size_t bytes;
    // What a line that explains the argument's refusal names.
    std::size_t position;
    waveHndl wave;
    int word;

    bool isLocalMemory() const { return use.local; }
    bool hasBuffer() const { return use.buffer; }
    bool isStaged() const { return use.staged; }
    bool copiesIn() const { return use.copiedIn; }
    bool copiesBack() const { return use.copiedBack; }
    bool synchronisesHostMemory() const { return use.mapped; }
};

// Waits for whatever is still enqueued when the run leaves early, so that no
// transfer touches a wave after the operation has returned. A final wait that
// fails is tried once more on the way out, as the reads may still be pending;
// when that fails too, the queue may still use the run's buffers, and none is
// kept.
class QueueDrain {
public:
    QueueDrain(const cl::CommandQueue& queue, QuorCLBorrowedBuffers& buffers)
        : queue(queue), buffers(buffers) {}
    ~QueueDrain() {
        if (done) return;
        try {
            if (queue.finish() != CL_SUCCESS) buffers.spoilAll();
        } catch (...) {
            // A driver that throws here has already failed the run.
            buffers.spoilAll();
        }
    }
    void finish() {
        const cl_int status = CallOpenCL("clFinish", [&] { return queue.finish(); });
        done = status == CL_SUCCESS;
        ThrowIfCLError(status);
    }

private:
    const cl::CommandQueue& queue;
    QuorCLBorrowedBuffers& buffers;
    bool done = false;
};

// Sizes every argument, then checks every word (those beyond the waves too,
// which have no argument), then finds each argument's use: a word refused
// with 187 is found before a buffer that OpenCL would refuse.
std::vector<Argument> SizeArguments(const std::vector<waveHndl>& waves,
                                    const std::vector<int>& memoryFlags) {
    const auto wordOf = [&](std::size_t i) { return i < memoryFlags.size() ? memoryFlags[i] : 0; };
    std::vector<Argument> arguments;
    arguments.reserve(waves.size());
    for (std::size_t i = 0; i < waves.size(); ++i) {
        Argument a{QuorCLMemoryUse{}, nullptr, 0, i, waves[i], wordOf(i)};
        if (IsLocalMemoryWord(wordOf(i))) {
            a.bytes = SharedMemorySizeFromWave(waves[i]);
        } else {
            a.hostData = WaveData(waves[i]);
            a.bytes = WaveDataSizeInBytes(waves[i]);
        }
        arguments.push_back(a);
    }
    for (const int word : memoryFlags) ConvertQuorCLFlagsToOpenCLFlags(word);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        try {
            arguments[i].use = MemoryUseOfWord(wordOf(i));
        } catch (const QuorCLError& e) {
            // The only status the word's check gives: a buffer with two access bits.
            throw QuorCLExplainedError(e.code, TwoAccessBitsLine(i, waves[i], wordOf(i)));
        }
    }
    return arguments;
}

// The argument as the run passes it, for the line that explains its refusal.
QuorCLPassedArgument Passed(const Argument& a) {
    const QuorCLPassedAs as = a.isLocalMemory() ? QuorCLPassedAs::kLocalMemory
                              : a.hasBuffer()    ? QuorCLPassedAs::kBuffer
                                                 : QuorCLPassedAs::kValue;
    return {a.position, a.wave, a.word, as, a.bytes};
}

std::vector<QuorCLPassedArgument> LocalArguments(const std::vector<Argument>& arguments) {
    std::vector<QuorCLPassedArgument> locals;
    for (const Argument& a : arguments)
        if (a.isLocalMemory()) locals.push_back(Passed(a));
    return locals;
}

// The local arguments' positions and sizes, which the kernel's local memory depends on.
QuorCLLocalArguments LocalSizes(const std::vector<QuorCLPassedArgument>& locals) {
    QuorCLLocalArguments sizes;
    for (const QuorCLPassedArgument& a : locals)
        sizes.push_back({static_cast<cl_uint>(a.position), a.bytes});
    return sizes;
}

// A kernel of the program for a run of `arguments` arguments; a name the
// program does not define is explained.
QuorCLLentKernel LendKernel(const std::shared_ptr<QuorCLKeptProgram>& program,
                            const std::string& kernelName, std::size_t arguments) {
    try {
        return QuorCLLentKernel(program, kernelName, arguments);
    } catch (const QuorCLError& e) {
        if (e.code == CL_INVALID_KERNEL_NAME)
            throw QuorCLExplainedError(e.code, NoSuchKernelLine(program->program, kernelName));
        throw;
    }
}

// The launch's refusal explained where the module can say more than its code.
std::string LaunchRefusedLine(cl_int status, const cl::Kernel& kernel, const cl::Device& device,
                              const cl::NDRange& global, const cl::NDRange& local,
                              const std::string& kernelName, std::size_t waves) {
    switch (status) {
        case CL_INVALID_KERNEL_ARGS: return ParameterCountLine(kernel, kernelName, waves);
        case CL_INVALID_WORK_GROUP_SIZE:
        case CL_INVALID_WORK_ITEM_SIZE:
        case CL_INVALID_GLOBAL_WORK_SIZE: return WorkSizesLine(kernel, device, global, local);
        default: return {};
    }
}

// A status with its line where there is one, or the status alone.
[[noreturn]] void ThrowExplained(cl_int status, std::string explanation) {
    if (explanation.empty()) throw QuorCLError{status};
    throw QuorCLExplainedError(status, std::move(explanation));
}

// A failed OpenCL call on one or two of the run's buffers: they are not kept.
void ThrowIfBufferCallFailed(cl_int status, QuorCLBorrowedBuffers& buffers,
                             const cl::Buffer& buffer, const cl::Buffer* other = nullptr) {
    if (status == CL_SUCCESS) return;
    buffers.spoil(buffer);
    if (other != nullptr) buffers.spoil(*other);
    throw QuorCLError{status};
}

// The same for a call that a driver may end with an exception: the buffers
// are not kept either.
template <typename Call>
auto CallOnBuffers(QuorCLBorrowedBuffers& buffers, const cl::Buffer& buffer,
                   const cl::Buffer* other, const char* function, Call&& call) -> decltype(call()) {
    try {
        return CallOpenCL(function, std::forward<Call>(call));
    } catch (...) {
        buffers.spoil(buffer);
        if (other != nullptr) buffers.spoil(*other);
        throw;
    }
}

// A staging buffer borrowed for one copy; the run is done with it when the
// copy's scope is left, though OpenCL may still be using it. One that cannot
// be made is explained as its argument's.
class StagingBuffer {
public:
    StagingBuffer(QuorCLBorrowedBuffers& buffers, const cl::Device& device, const Argument& a)
        : buffers(buffers), buffer(borrowFor(buffers, device, a)) {}
    ~StagingBuffer() { buffers.doneWith(buffer); }
    StagingBuffer(const StagingBuffer&) = delete;
    StagingBuffer& operator=(const StagingBuffer&) = delete;

    const cl::Buffer& get() const { return buffer; }

private:
    static const cl::Buffer& borrowFor(QuorCLBorrowedBuffers& buffers, const cl::Device& device,
                                       const Argument& a) {
        try {
            return buffers.borrow(CL_MEM_ALLOC_HOST_PTR, a.bytes);
        } catch (const QuorCLError& e) {
            throw QuorCLExplainedError(e.code, BufferRefusedLine(device, a.position, a.wave, a.word,
                                                                 "its staging buffer", a.bytes));
        }
    }

    QuorCLBorrowedBuffers& buffers;
    const cl::Buffer& buffer;
};

// A buffer's memory mapped into the host. A copy that fails between the map
// and its own unmap leaves the unmap to the destructor: a buffer released
// while still mapped is never freed.
class MappedBuffer {
public:
    MappedBuffer(const cl::CommandQueue& queue, QuorCLBorrowedBuffers& buffers,
                 const cl::Buffer& buffer, cl_bool blocking, cl_map_flags flags, std::size_t bytes)
        : queue(queue), buffers(buffers), buffer(buffer) {
        cl_int status = CL_SUCCESS;
        memory = CallOnBuffers(buffers, buffer, nullptr, "clEnqueueMapBuffer", [&] {
            return queue.enqueueMapBuffer(buffer, blocking, flags, 0, bytes, nullptr, nullptr,
                                          &status);
        });
        ThrowIfBufferCallFailed(status, buffers, buffer);
    }
    ~MappedBuffer() {
        if (memory == nullptr) return;
        try {
            queue.enqueueUnmapMemObject(buffer, memory);
        } catch (...) {
            // A driver that throws here has already failed the run.
        }
    }
    MappedBuffer(const MappedBuffer&) = delete;
    MappedBuffer& operator=(const MappedBuffer&) = delete;

    void* get() const { return memory; }
    void unmap() {
        ThrowIfBufferCallFailed(
            CallOnBuffers(buffers, buffer, nullptr, "clEnqueueUnmapMemObject",
                          [&] { return queue.enqueueUnmapMemObject(buffer, memory); }),
            buffers, buffer);
        memory = nullptr;
    }

private:
    const cl::CommandQueue& queue;
    QuorCLBorrowedBuffers& buffers;
    const cl::Buffer& buffer;
    void* memory = nullptr;
};

// A write into the buffer (from a staging buffer's mapped memory where one
// is given); a failure spoils both. A driver that places a buffer's memory
// at its first write may run out of memory there: the write is tried once
// more when the pool could give memory back.
void EnqueueWrite(const cl::CommandQueue& queue, QuorCLBorrowedBuffers& buffers,
                  const cl::Buffer& buffer, const cl::Buffer* staging, std::size_t bytes,
                  const void* from) {
    const auto write = [&] {
        return CallOnBuffers(buffers, buffer, staging, "clEnqueueWriteBuffer", [&] {
            return queue.enqueueWriteBuffer(buffer, CL_FALSE, 0, bytes, from);
        });
    };
    cl_int status = write();
    if (status != CL_SUCCESS && buffers.freeMemoryAfter(status)) status = write();
    ThrowIfBufferCallFailed(status, buffers, buffer, staging);
}

void EnqueueRead(const cl::CommandQueue& queue, QuorCLBorrowedBuffers& buffers,
                 const cl::Buffer& buffer, const cl::Buffer* staging, cl_bool blocking,
                 std::size_t bytes, void* into) {
    ThrowIfBufferCallFailed(
        CallOnBuffers(buffers, buffer, staging, "clEnqueueReadBuffer",
                      [&] { return queue.enqueueReadBuffer(buffer, blocking, 0, bytes, into); }),
        buffers, buffer, staging);
}

void CopyIn(QuorCLBorrowedBuffers& buffers, const cl::CommandQueue& queue, const cl::Device& device,
            const Argument& a, const cl::Buffer& buffer) {
    if (!a.isStaged()) {
        EnqueueWrite(queue, buffers, buffer, nullptr, a.bytes, a.hostData);
        return;
    }
    // The run is done with the staging buffer when this scope is left; OpenCL
    // keeps it while the write from its mapped memory is pending.
    const StagingBuffer staging(buffers, device, a);
    MappedBuffer mapped(queue, buffers, staging.get(), CL_TRUE, CL_MAP_WRITE, a.bytes);
    std::memcpy(mapped.get(), a.hostData, a.bytes);
    EnqueueWrite(queue, buffers, buffer, &staging.get(), a.bytes, mapped.get());
    mapped.unmap();
}

void CopyBack(QuorCLBorrowedBuffers& buffers, const cl::CommandQueue& queue,
              const cl::Device& device, const Argument& a, const cl::Buffer& buffer) {
    if (!a.isStaged()) {
        EnqueueRead(queue, buffers, buffer, nullptr, CL_FALSE, a.bytes, a.hostData);
        return;
    }
    const StagingBuffer staging(buffers, device, a);
    MappedBuffer mapped(queue, buffers, staging.get(), CL_TRUE, CL_MAP_WRITE, a.bytes);
    EnqueueRead(queue, buffers, buffer, &staging.get(), CL_TRUE, a.bytes, mapped.get());
    std::memcpy(a.hostData, mapped.get(), a.bytes);
    mapped.unmap();
}

// A map and unmap of a buffer over the wave's memory; where the device shares
// host memory this copies nothing. The final wait completes both.
void SynchroniseHostMemory(const cl::CommandQueue& queue, QuorCLBorrowedBuffers& buffers,
                           const Argument& a, const cl::Buffer& buffer) {
    MappedBuffer mapped(queue, buffers, buffer, CL_FALSE, CL_MAP_READ, a.bytes);
    mapped.unmap();
}

// An empty binary is never built (nor kept): refused where its build would be.
std::string EmptyBinaryMessage(waveHndl binaryWave) {
    const std::string name = binaryWave != nullptr ? QuotedWaveName(binaryWave) : "";
    return "The /SRCB wave " + (name.empty() ? "" : name + " ") +
           "holds no bytes: give it a binary that QuorCLCompile made";
}

// A copy in or back that failed for want of memory, explained as its
// argument's; any other failure passes as it is.
template <typename Copy>
void CopyExplainingMemory(const cl::Device& device, const Argument& a, const char* direction,
                          Copy&& copy) {
    try {
        copy();
    } catch (const QuorCLError& e) {
        if (!IsOutOfMemoryStatus(e.code)) throw;
        throw QuorCLExplainedError(
            e.code, CopyRefusedLine(device, a.position, a.wave, a.word, direction, a.bytes));
    }
}

// The guards of a program's bytes, run before every build of them.
void RefuseBeforeBuild(const QuorCLProgramBytes& bytes) {
    if (bytes.fromBinary)
        RefuseUnsafePoCLBinary(reinterpret_cast<const unsigned char*>(bytes.bytes.data()),
                               bytes.bytes.size());
}

}  // namespace

std::size_t WaveDataSizeInBytes(waveHndl wave) {
    const std::size_t elementBytes = ElementBytesOfWaveType(WaveType(wave));
    if (elementBytes == 0) throw QuorCLHostResult(kNoByteSizeOrResizeFailed);
    return elementBytes * static_cast<std::size_t>(WavePoints(wave));
}

std::size_t SharedMemorySizeFromWave(waveHndl wave) {
    if (WavePoints(wave) != 1 || (WaveType(wave) & kComplexBit) != 0)
        throw QuorCLPrintedRuntimeError(kLocalMemoryWaveMessage);
    double value = 0;
    if (const int code = MDGetDPDataFromNumericWave(wave, &value)) throw QuorCLHostResult(code);
    // A negative, NaN or too large size would make a wild size_t.
    constexpr double kLimit = static_cast<double>(std::numeric_limits<std::size_t>::max());
    if (!(value >= 0 && value < kLimit)) throw QuorCLPrintedRuntimeError(kLocalMemorySizeMessage);
    return static_cast<std::size_t>(value);
}

void DoOpenCLCalculation(int platform, int device, cl::NDRange global, cl::NDRange local,
                         const std::string& kernelName, const std::vector<waveHndl>& waves,
                         const std::vector<int>& memoryFlags, const QuorCLProgramBytes& bytes,
                         waveHndl binaryWave, QuorCLArgumentRemarks* remarks) {
    // Declaration order is release order reversed: on every exit the queue is
    // drained, then buffers are given back or released, the kernel goes back
    // to its kept program or is released (with the program where the cache
    // let it go meanwhile), the queue goes back to the pool, and last the
    // lock of a driver whose work runs serialised is let go.
    const std::vector<Argument> arguments = SizeArguments(waves, memoryFlags);

    // The pair's context and device, and the queue, are the caches' own,
    // taken by reference.
    const QuorCLDeviceContext& pair = contextAndDeviceProvider.contextFor(platform, device);
    const QuorCLSerialisedDrivers::Work serialised = serialisedDrivers.workOn(pair.serialised);
    const cl::Context& context = pair.context;
    const cl::Device& clDevice = pair.device;

    QuorCLCommandQueueProvider provider(platform, device);
    const cl::CommandQueue& queue = provider.commandQueue;

    if (bytes.fromBinary && bytes.bytes.empty())
        throw QuorCLExplainedRuntimeError(EmptyBinaryMessage(binaryWave));
    const QuorCLLentProgram built = programCache.getProgram(
        platform, device, context, clDevice, bytes, serialised.owns_lock(), RefuseBeforeBuild);
    if (built.status != CL_SUCCESS) {
        ZEBNotice(built.log.c_str());
        throw QuorCLError{built.status};
    }
    QuorCLLentKernel lentKernel = LendKernel(built.program, kernelName, arguments.size());
    const cl::Kernel& kernel = lentKernel.kernel();
    // Asked of the driver once for a kept program's kernel name, here to
    // remark on the arguments after the run.
    QuorCLKnownKernel& known = lentKernel.known();
    RefuseZeroWorkGroupSize(local);

    // Buffers over the wave's memory are the run's own; the others are
    // borrowed from the pool.
    QuorCLBorrowedBuffers borrowed(context, clDevice, platform, device);
    const cl::Buffer noBuffer;
    std::vector<const cl::Buffer*> buffers;
    buffers.reserve(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const Argument& a = arguments[i];
        const auto flags = static_cast<cl_mem_flags>(a.use.openCLFlags);
        try {
            if (!a.hasBuffer())
                buffers.push_back(&noBuffer);
            else if (flags & kMemUseHostMemory)
                buffers.push_back(&borrowed.make(flags, a.bytes, a.hostData));
            else
                buffers.push_back(&borrowed.borrow(flags, a.bytes));
        } catch (const QuorCLError& e) {
            throw QuorCLExplainedError(
                e.code, BufferRefusedLine(clDevice, i, a.wave, a.word, "its buffer", a.bytes));
        }
    }

    QueueDrain drain(queue, borrowed);
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (arguments[i].copiesIn())
            CopyExplainingMemory(clDevice, arguments[i], "in", [&] {
                CopyIn(borrowed, queue, clDevice, arguments[i], *buffers[i]);
            });

    const cl_ulong deviceLocalBytes = DeviceLocalMemoryBytes(pair);
    const std::vector<QuorCLPassedArgument> locals = LocalArguments(arguments);
    RefuseLocalArgumentsBeyondTheDevice(deviceLocalBytes, locals);
    // Every argument is set at every run, a kept kernel's too. A kernel
    // whose arguments, local memory or launch failed is not kept.
    try {
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const Argument& a = arguments[i];
            const cl_uint index = static_cast<cl_uint>(i);
            const auto setArgument = [&](std::size_t size, const void* value) {
                return CallOpenCL("clSetKernelArg",
                                  [&] { return clSetKernelArg(kernel(), index, size, value); });
            };
            cl_int status = CL_SUCCESS;
            // OpenCL refuses a local argument of 0 bytes; it is not left to the driver.
            if (a.isLocalMemory() && a.bytes == 0)
                status = CL_INVALID_ARG_SIZE;
            else if (a.isLocalMemory())
                status = setArgument(a.bytes, nullptr);
            else if (!a.hasBuffer())
                status = setArgument(a.bytes, a.hostData);
            else
                status = setArgument(sizeof(cl_mem), &(*buffers[i])());
            if (status != CL_SUCCESS)
                throw QuorCLExplainedError(
                    status, ArgumentRefusedLine(kernel, kernelName, Passed(a), status));
        }

        RefuseKernelLocalMemoryBeyondTheDevice(
            KernelLocalMemoryBytes(lentKernel, clDevice, LocalSizes(locals)), deviceLocalBytes);
        const cl_int status = CallOpenCL("clEnqueueNDRangeKernel", [&] {
            return queue.enqueueNDRangeKernel(kernel, cl::NullRange, global, local);
        });
        if (status != CL_SUCCESS)
            ThrowExplained(status, LaunchRefusedLine(status, kernel, clDevice, global, local,
                                                     kernelName, arguments.size()));
    } catch (...) {
        lentKernel.spoil();
        throw;
    }

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i].copiesBack())
            CopyExplainingMemory(clDevice, arguments[i], "back", [&] {
                CopyBack(borrowed, queue, clDevice, arguments[i], *buffers[i]);
            });
        if (arguments[i].synchronisesHostMemory())
            SynchroniseHostMemory(queue, borrowed, arguments[i], *buffers[i]);
    }
    drain.finish();
    if (remarks != nullptr)
        *remarks = QuorCLArgumentRemarks::Find(built.program->known, known, waves, memoryFlags);
}
