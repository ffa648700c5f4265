/*
 * Answers OpenCL calls from what a test has set in LayerState, or from the real function when
 * nothing is changed. Platform and device queries copy their settings under the mutex, build a
 * list, and hand it to answerList, which applies the rules for count, output and status. Device
 * lists are first filtered by the requested type. The calls that make sub-devices and kernels go
 * to the real function and add the number made to the created count.
 */
#include "Answers.h"

#include <CL/cl_ext.h>

#include <algorithm>
#include <cstring>

namespace cltest::detail {
namespace {

// Appends the whole list each time: [A, B] twice gives [A, B, A, B], and zero times gives an empty
// list.
template <typename H>
std::vector<H> repeated(const std::vector<H>& list, unsigned times) {
    std::vector<H> result;
    for (unsigned i = 0; i < times; ++i) result.insert(result.end(), list.begin(), list.end());
    return result;
}

// OpenCL's rules for a list query, answered from `list`.
template <typename H>
cl_int answerList(const std::vector<H>& list, cl_uint numEntries, H* out, cl_uint* count,
                  cl_int emptyStatus) {
    // A caller must ask for the count, the entries or both, and an output array needs room for at
    // least one entry.
    if ((out == nullptr && count == nullptr) || (out != nullptr && numEntries == 0))
        return CL_INVALID_VALUE;
    // The full length is stored before the empty check, so a caller gets zero along with the
    // not-found status. With three entries and room for one, one is copied and the count is still
    // 3.
    if (count != nullptr) *count = static_cast<cl_uint>(list.size());
    if (list.empty()) return emptyStatus;
    if (out != nullptr) std::copy_n(list.begin(), std::min<std::size_t>(numEntries, list.size()), out);
    return CL_SUCCESS;
}

// An answer set by a test wins over the real type. If that answer is an error or has the wrong
// size, the type stays 0 and matches no requested bit.
cl_device_type answeredDeviceType(cl_device_id device) {
    cl_device_type type = 0;
    if (const auto answer = infoAnswerFor(Fn::clGetDeviceInfo, device, CL_DEVICE_TYPE)) {
        if (answer->status == CL_SUCCESS && answer->bytes.size() == sizeof type)
            std::memcpy(&type, answer->bytes.data(), sizeof type);
        return type;
    }
    realOpenCL().clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof type, &type, nullptr);
    return type;
}

std::vector<cl_device_id> devicesOfType(const std::vector<cl_device_id>& devices, cl_device_type type) {
    // Returned without looking at types, so a device whose type is 0 still appears in a query for
    // all.
    if (type == CL_DEVICE_TYPE_ALL) return devices;
    if (type == CL_DEVICE_TYPE_DEFAULT)
        return devices.empty() ? devices : std::vector<cl_device_id>{devices.front()};
    std::vector<cl_device_id> result;
    for (cl_device_id device : devices)
        if ((answeredDeviceType(device) & type) != 0) result.push_back(device);
    return result;
}

}  // namespace

cl_int answerFromOverride(const InfoAnswer& answer, size_t size, void* value, size_t* sizeRet) {
    if (answer.status != CL_SUCCESS) return answer.status;
    if (value != nullptr) {
        // Checked before anything is written, so a buffer that is too small leaves both value and
        // sizeRet untouched.
        if (size < answer.bytes.size()) return CL_INVALID_VALUE;
        if (!answer.bytes.empty()) std::memcpy(value, answer.bytes.data(), answer.bytes.size());
    }
    if (sizeRet != nullptr) *sizeRet = answer.bytes.size();
    return CL_SUCCESS;
}

cl_int Answer<Fn::clGetPlatformIDs>::call(decltype(&::clGetPlatformIDs) real, cl_uint numEntries,
                                          cl_platform_id* platforms, cl_uint* numPlatforms) {
    unsigned repeat = 1;
    {
        LayerState& state = layerState();
        std::lock_guard<std::mutex> lock(state.mutex);
        repeat = state.platformRepeat;
    }
    if (repeat == 1 && !platformOrderChanged()) return real(numEntries, platforms, numPlatforms);
    std::vector<cl_platform_id> realList;
    // A repeat count of 0 skips the real query, so the empty answer does not depend on the
    // machine.
    if (repeat > 0) {
        const cl_int status = readRealPlatforms(realList);
        if (status != CL_SUCCESS) return status;
    }
    return answerList(repeated(realList, repeat), numEntries, platforms, numPlatforms,
                      CL_PLATFORM_NOT_FOUND_KHR);
}

cl_int Answer<Fn::clGetDeviceIDs>::call(decltype(&::clGetDeviceIDs) real, cl_platform_id platform,
                                        cl_device_type type, cl_uint numEntries,
                                        cl_device_id* devices, cl_uint* numDevices) {
    unsigned repeat = 1;
    std::optional<std::vector<cl_device_id>> chosen;
    {
        LayerState& state = layerState();
        std::lock_guard<std::mutex> lock(state.mutex);
        repeat = state.deviceRepeat;
        chosen = state.deviceList;
    }
    if (!chosen && repeat == 1) return real(platform, type, numEntries, devices, numDevices);
    std::vector<cl_device_id> listed;
    // A chosen list replaces the real one and ignores the repeat count: two chosen devices with a
    // repeat of 3 remain two.
    if (chosen) {
        listed = *chosen;
    } else if (repeat > 0) {
        std::vector<cl_device_id> all;
        // All types are read here because the filter below must also respect types that a test has
        // replaced.
        const cl_int status = readRealDevices(platform, CL_DEVICE_TYPE_ALL, all);
        if (status != CL_SUCCESS) return status;
        listed = repeated(all, repeat);
    }
    return answerList(devicesOfType(listed, type), numEntries, devices, numDevices, CL_DEVICE_NOT_FOUND);
}

cl_int Answer<Fn::clCreateSubDevices>::call(decltype(&::clCreateSubDevices) real, cl_device_id parent,
                                            const cl_device_partition_property* properties,
                                            cl_uint numDevices, cl_device_id* devices,
                                            cl_uint* numDevicesRet) {
    // A local count is used because the caller may pass null for its own.
    cl_uint made = 0;
    const cl_int status = real(parent, properties, numDevices, devices, &made);
    if (numDevicesRet != nullptr) *numDevicesRet = made;
    // Without an output array the call only asks how many there would be, so nothing is counted as
    // created.
    if (status == CL_SUCCESS && devices != nullptr) countCreated(ObjectKind::Device, made);
    return status;
}

cl_int Answer<Fn::clCreateKernelsInProgram>::call(decltype(&::clCreateKernelsInProgram) real,
                                                  cl_program program, cl_uint numKernels,
                                                  cl_kernel* kernels, cl_uint* numKernelsRet) {
    cl_uint made = 0;
    const cl_int status = real(program, numKernels, kernels, &made);
    if (numKernelsRet != nullptr) *numKernelsRet = made;
    // As with sub-devices, a failed call or a pure count query adds nothing.
    if (status == CL_SUCCESS && kernels != nullptr) countCreated(ObjectKind::Kernel, made);
    return status;
}

}  // namespace cltest::detail
