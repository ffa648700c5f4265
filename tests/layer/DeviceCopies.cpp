#include "DeviceCopies.h"

#include "layer/OpenCLTestLayer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace cltest::detail {
namespace {

// One map of a device copy: the host's region the caller got and the
// device's region the real map gave.
struct Mapping {
    unsigned char* host;
    void* device;
    size_t size;
    bool writes;
};

struct DeviceCopy {
    unsigned char* host;
    size_t size;
    cl_mem_flags flags;  // as the caller gave them
    std::vector<Mapping> mappings;
};

// Apart from the layer's state: reset() leaves live device copies alone, and
// the destructor callback may run on an OpenCL thread inside a real call.
struct DeviceCopies {
    std::mutex mutex;
    std::map<cl_mem, DeviceCopy> buffers;
};

DeviceCopies& deviceCopies() {
    static DeviceCopies* const copies = new DeviceCopies;
    return *copies;
}

void forget(cl_mem buffer) {
    DeviceCopies& copies = deviceCopies();
    std::lock_guard<std::mutex> lock(copies.mutex);
    copies.buffers.erase(buffer);
}

void CL_CALLBACK forgetDeviceCopy(cl_mem buffer, void*) { forget(buffer); }

// The host region of the copy of `buffer` for [offset, offset + size), or null
// when the buffer has no device copy or the range is not inside it.
unsigned char* hostRegion(cl_mem buffer, size_t offset, size_t size) {
    DeviceCopies& copies = deviceCopies();
    std::lock_guard<std::mutex> lock(copies.mutex);
    const auto found = copies.buffers.find(buffer);
    if (found == copies.buffers.end()) return nullptr;
    if (offset > found->second.size || size > found->second.size - offset) return nullptr;
    return found->second.host + offset;
}

bool hasDeviceCopy(cl_mem buffer) {
    DeviceCopies& copies = deviceCopies();
    std::lock_guard<std::mutex> lock(copies.mutex);
    return copies.buffers.count(buffer) != 0;
}

bool writesOnMap(cl_map_flags flags) {
    return (flags & (CL_MAP_WRITE | CL_MAP_WRITE_INVALIDATE_REGION)) != 0;
}

}  // namespace

bool discreteMemoryOn() {
    LayerState& state = layerState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.discreteMemory;
}

std::size_t liveDeviceCopies() {
    DeviceCopies& copies = deviceCopies();
    std::lock_guard<std::mutex> lock(copies.mutex);
    return copies.buffers.size();
}

cl_mem Answer<Fn::clCreateBuffer>::call(decltype(&::clCreateBuffer) real, cl_context context,
                                        cl_mem_flags flags, size_t size, void* hostPtr,
                                        cl_int* errcodeRet) {
    // A combination OpenCL refuses reaches the real library as it is, to be refused there.
    const bool refused = (flags & (CL_MEM_COPY_HOST_PTR | CL_MEM_ALLOC_HOST_PTR)) != 0;
    if ((flags & CL_MEM_USE_HOST_PTR) == 0 || hostPtr == nullptr || refused || !discreteMemoryOn()) {
        const cl_mem buffer = real(context, flags, size, hostPtr, errcodeRet);
        // A handle the library gives out anew belongs to no device copy any more.
        if (buffer != nullptr) forget(buffer);
        return buffer;
    }

    // The creation copy, host to device.
    const cl_mem_flags deviceFlags = (flags & ~cl_mem_flags{CL_MEM_USE_HOST_PTR}) | CL_MEM_COPY_HOST_PTR;
    const cl_mem buffer = real(context, deviceFlags, size, hostPtr, errcodeRet);
    if (buffer == nullptr) return nullptr;
    {
        DeviceCopies& copies = deviceCopies();
        std::lock_guard<std::mutex> lock(copies.mutex);
        copies.buffers[buffer] = {static_cast<unsigned char*>(hostPtr), size, flags, {}};
    }
    // The library tells when the buffer is freed, even by a command that held
    // it last; wine's OpenCL never does, so the last release forgets it too.
    realOpenCL().clSetMemObjectDestructorCallback(buffer, forgetDeviceCopy, nullptr);
    // Until a map, what a kernel may change is not in the host's memory:
    // reading it there shows the marker, not the input.
    if ((flags & CL_MEM_READ_ONLY) == 0) std::memset(hostPtr, staleHostMemoryByte, size);
    return buffer;
}

void* Answer<Fn::clEnqueueMapBuffer>::call(decltype(&::clEnqueueMapBuffer) real, cl_command_queue queue,
                                           cl_mem buffer, cl_bool blocking, cl_map_flags mapFlags,
                                           size_t offset, size_t size, cl_uint numEvents,
                                           const cl_event* waitList, cl_event* event, cl_int* errcodeRet) {
    unsigned char* host = hostRegion(buffer, offset, size);
    if (host == nullptr)
        return real(queue, buffer, blocking, mapFlags, offset, size, numEvents, waitList, event, errcodeRet);

    // Mapped at once, so that the host's region is up to date by the time
    // the call returns, and so before its event can complete.
    void* device = real(queue, buffer, CL_TRUE, mapFlags, offset, size, numEvents, waitList, event, errcodeRet);
    if (device == nullptr) return nullptr;
    // Every map but one that discards the region brings the latest bits, a map for writing too.
    if ((mapFlags & CL_MAP_WRITE_INVALIDATE_REGION) == 0) std::memcpy(host, device, size);
    DeviceCopies& copies = deviceCopies();
    std::lock_guard<std::mutex> lock(copies.mutex);
    const auto found = copies.buffers.find(buffer);
    if (found != copies.buffers.end())
        found->second.mappings.push_back({host, device, size, writesOnMap(mapFlags)});
    return host;
}

cl_int Answer<Fn::clEnqueueUnmapMemObject>::call(decltype(&::clEnqueueUnmapMemObject) real,
                                                 cl_command_queue queue, cl_mem memobj, void* mapped,
                                                 cl_uint numEvents, const cl_event* waitList,
                                                 cl_event* event) {
    std::optional<Mapping> mapping;
    {
        DeviceCopies& copies = deviceCopies();
        std::lock_guard<std::mutex> lock(copies.mutex);
        const auto found = copies.buffers.find(memobj);
        if (found != copies.buffers.end()) {
            std::vector<Mapping>& mappings = found->second.mappings;
            const auto m = std::find_if(mappings.begin(), mappings.end(),
                                        [&](const Mapping& each) { return each.host == mapped; });
            if (m != mappings.end()) {
                mapping = *m;
                mappings.erase(m);
            }
        }
    }
    // Not a map of a device copy: the real library answers (a wrong pointer is refused there).
    if (!mapping) return real(queue, memobj, mapped, numEvents, waitList, event);

    // The host's writes go to the device with the unmap; the host's memory keeps them.
    if (mapping->writes) std::memcpy(mapping->device, mapping->host, mapping->size);
    const cl_int status = real(queue, memobj, mapping->device, numEvents, waitList, event);
    if (status != CL_SUCCESS) {
        DeviceCopies& copies = deviceCopies();
        std::lock_guard<std::mutex> lock(copies.mutex);
        const auto found = copies.buffers.find(memobj);
        if (found != copies.buffers.end()) found->second.mappings.push_back(*mapping);
    }
    return status;
}

cl_int Answer<Fn::clReleaseMemObject>::call(decltype(&::clReleaseMemObject) real, cl_mem memobj) {
    cl_uint references = 0;
    const bool last = hasDeviceCopy(memobj) &&
                      realOpenCL().clGetMemObjectInfo(memobj, CL_MEM_REFERENCE_COUNT, sizeof references,
                                                      &references, nullptr) == CL_SUCCESS &&
                      references == 1;
    const cl_int status = real(memobj);
    if (status == CL_SUCCESS && last) forget(memobj);
    return status;
}

cl_int Answer<Fn::clGetMemObjectInfo>::call(decltype(&::clGetMemObjectInfo) real, cl_mem memobj,
                                            cl_mem_info param, size_t size, void* value, size_t* sizeRet) {
    if (const auto answer = infoAnswerFor(Fn::clGetMemObjectInfo, memobj, param))
        return answerFromOverride(*answer, size, value, sizeRet);
    std::optional<InfoAnswer> copyAnswer;
    if (param == CL_MEM_FLAGS || param == CL_MEM_HOST_PTR) {
        DeviceCopies& copies = deviceCopies();
        std::lock_guard<std::mutex> lock(copies.mutex);
        const auto found = copies.buffers.find(memobj);
        if (found != copies.buffers.end())
            copyAnswer = InfoAnswer{CL_SUCCESS, param == CL_MEM_FLAGS
                                                    ? bytesOf(found->second.flags)
                                                    : bytesOf(reinterpret_cast<std::uintptr_t>(found->second.host))};
    }
    if (copyAnswer) return answerFromOverride(*copyAnswer, size, value, sizeRet);
    return real(memobj, param, size, value, sizeRet);
}

}  // namespace cltest::detail
