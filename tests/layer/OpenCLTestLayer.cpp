#include "layer/OpenCLTestLayer.h"

#include "DeviceCopies.h"
#include "LayerState.h"
#include "RealLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace cltest {
namespace {

using detail::Fn;
using detail::layerState;

// The callback runs with the mutex held, and std::mutex is not recursive: a callback that called
// change(), read() or a function built on them would block on its own lock.
template <typename Change>
void change(Change&& apply) {
    detail::LayerState& state = layerState();
    std::lock_guard<std::mutex> lock(state.mutex);
    apply(state);
}

// The plain `auto` return type makes the result a copy, built before the lock is released, so a
// caller gets no reference into state that another thread may change.
template <typename Read>
auto read(Read&& get) {
    detail::LayerState& state = layerState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return get(state);
}

// Both checks come before change(), so a bad name or a zero nth adds nothing. Injections
// accumulate: a second one for the same function is appended and does not replace the first.
void addInjection(const std::string& function, std::uint64_t nth, cl_int status, bool andLater,
                  bool throws = false) {
    const Fn fn = detail::functionByName(function);
    if (nth == 0) throw std::invalid_argument("calls are counted from 1");
    change([&](detail::LayerState& state) {
        // Turns the count from now into an absolute call number: with 3 calls already counted and
        // nth 2, the injection starts at call 5.
        const std::uint64_t firstCall = state.calls[static_cast<int>(fn)] + nth;
        state.injections.push_back({fn, firstCall, andLater, status, throws});
    });
}

// Assigning through the key replaces an earlier answer for the same function, object and
// parameter, so overrideInfo() and failInfo() displace each other and the last one wins.
void setInfoAnswer(const std::string& function, const void* object, cl_uint param,
                   detail::InfoAnswer answer) {
    const Fn fn = detail::functionByName(function);
    change([&](detail::LayerState& state) { state.infoAnswers[{fn, object, param}] = std::move(answer); });
}

}  // namespace

void reset() {
    // Only the LayerData base is overwritten. The mutex has to stay outside it in LayerState: a
    // mutex cannot be assigned, and this one is held during the assignment.
    change([](detail::LayerState& state) { static_cast<detail::LayerData&>(state) = detail::LayerData{}; });
}

std::uint64_t callCount(const std::string& function) {
    const Fn fn = detail::functionByName(function);
    return read([&](detail::LayerState& state) { return state.calls[static_cast<int>(fn)]; });
}

std::chrono::nanoseconds threadTimeInOpenCL() { return detail::TimeInOpenCL::threadTotal(); }

std::uint64_t totalCalls() {
    return read([](detail::LayerState& state) { return state.totalCalls; });
}

std::map<std::string, std::uint64_t> callCounts() {
    return read([](detail::LayerState& state) {
        std::map<std::string, std::uint64_t> counts;
        for (std::size_t i = 0; i < detail::functionCount; ++i)
            if (state.calls[i] != 0) counts[detail::functionName(static_cast<Fn>(i))] = state.calls[i];
        return counts;
    });
}

void failCall(const std::string& function, std::uint64_t nth, cl_int status) {
    addInjection(function, nth, status, false);
}

void failCallsFrom(const std::string& function, std::uint64_t nth, cl_int status) {
    addInjection(function, nth, status, true);
}

void throwFromCall(const std::string& function, std::uint64_t nth) {
    addInjection(function, nth, CL_SUCCESS, false, true);
}

unsigned mostCallsAtOnce() {
    return read([](detail::LayerState& state) { return state.mostAtOnce; });
}

ObjectCounts liveObjects() {
    return read([](detail::LayerState& state) { return state.live; });
}

ObjectCounts createdObjects() {
    return read([](detail::LayerState& state) { return state.created; });
}

namespace {
// Runs parallel to countNames, which operator<< reads by the same index. A new kind of object
// needs an entry at the same position in both, or comparison, subtraction and printing pass over
// it.
constexpr long long ObjectCounts::*countFields[] = {
    &ObjectCounts::contexts, &ObjectCounts::queues, &ObjectCounts::programs, &ObjectCounts::kernels,
    &ObjectCounts::memObjects, &ObjectCounts::events, &ObjectCounts::samplers, &ObjectCounts::devices};
constexpr const char* countNames[] = {"contexts", "queues", "programs", "kernels",
                                      "memObjects", "events", "samplers", "devices"};
}  // namespace

bool operator==(const ObjectCounts& a, const ObjectCounts& b) {
    for (auto field : countFields)
        if (a.*field != b.*field) return false;
    return true;
}

bool operator!=(const ObjectCounts& a, const ObjectCounts& b) {
    return !(a == b);
}

// The fields are signed, so a kind with more releases than references shows up as a negative
// number: 1 - 3 gives -2.
ObjectCounts operator-(const ObjectCounts& a, const ObjectCounts& b) {
    ObjectCounts difference;
    for (auto field : countFields) difference.*field = a.*field - b.*field;
    return difference;
}

std::ostream& operator<<(std::ostream& out, const ObjectCounts& counts) {
    out << '{';
    for (std::size_t i = 0; i < std::size(countFields); ++i)
        out << (i == 0 ? "" : " ") << countNames[i] << '=' << counts.*countFields[i];
    return out << '}';
}

void repeatPlatformList(unsigned times) {
    change([&](detail::LayerState& state) { state.platformRepeat = times; });
}

// Shares its two fields with setDeviceList(), and each function resets the other's setting, so the
// later call decides. Clearing the optional differs from storing an empty vector, which is a list
// without devices.
void repeatDeviceList(unsigned times) {
    change([&](detail::LayerState& state) {
        state.deviceRepeat = times;
        state.deviceList.reset();
    });
}

void setDeviceList(std::vector<cl_device_id> devices) {
    change([&](detail::LayerState& state) {
        state.deviceRepeat = 1;
        state.deviceList = std::move(devices);
    });
}

std::vector<cl_platform_id> realPlatforms() {
    std::vector<cl_platform_id> platforms;
    detail::readRealPlatforms(platforms);
    return platforms;
}

std::vector<cl_device_id> realDevices(cl_platform_id platform) {
    std::vector<cl_device_id> devices;
    detail::readRealDevices(platform, CL_DEVICE_TYPE_ALL, devices);
    return devices;
}

std::string platformName(cl_platform_id platform) {
    return detail::readPlatformName(platform);
}

// Asks for the size first, then for the value. The size starts at 0, so a query that fails without
// writing it yields an empty vector.
std::vector<unsigned char> realDeviceInfo(cl_device_id device, cl_device_info param) {
    size_t size = 0;
    detail::realOpenCL().clGetDeviceInfo(device, param, 0, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    detail::realOpenCL().clGetDeviceInfo(device, param, size, bytes.data(), nullptr);
    return bytes;
}

cl_ulong deviceLocalMemSize(cl_device_id device) {
    if (const std::optional<cl_ulong> machine = detail::machineLocalMemSize()) return *machine;
    return realDeviceInfo<cl_ulong>(device, CL_DEVICE_LOCAL_MEM_SIZE);
}

// Cuts the text at its first zero byte; without one, the whole answer is used.
std::string deviceExtensions(cl_device_id device) {
    const std::vector<unsigned char> text = realDeviceInfo(device, CL_DEVICE_EXTENSIONS);
    return std::string(text.begin(), std::find(text.begin(), text.end(), '\0'));
}

// Has its own mutex, held throughout, so two threads asking for the same split cannot both create
// it. The map is allocated and never deleted, which keeps the handles valid through static
// destruction at exit. Failures are not stored, so a later call tries again.
std::vector<cl_device_id> subDevices(cl_device_id parent, cl_uint count) {
    static std::mutex mutex;
    static auto* made = new std::map<std::pair<cl_device_id, cl_uint>, std::vector<cl_device_id>>;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = made->find({parent, count});
    if (found != made->end()) return found->second;

    const detail::RealOpenCL& real = detail::realOpenCL();
    // Testing count for 0 first protects the division below, and requiring at least count units
    // keeps its result at 1 or more.
    cl_uint computeUnits = 0;
    if (count == 0 || real.clGetDeviceInfo(parent, CL_DEVICE_MAX_COMPUTE_UNITS, sizeof computeUnits,
                                           &computeUnits, nullptr) != CL_SUCCESS ||
        computeUnits < count)
        return {};
    // Equal parts of computeUnits / count units each: at least `count` of them.
    const cl_device_partition_property equally[] = {
        CL_DEVICE_PARTITION_EQUALLY, static_cast<cl_device_partition_property>(computeUnits / count), 0};
    // This call only asks for the number of parts, so a split that is too small is turned down
    // before anything is created.
    cl_uint parts = 0;
    if (real.clCreateSubDevices(parent, equally, 0, nullptr, &parts) != CL_SUCCESS || parts < count) return {};
    std::vector<cl_device_id> devices(parts);
    if (real.clCreateSubDevices(parent, equally, parts, devices.data(), nullptr) != CL_SUCCESS) return {};
    // Gives back the surplus: 8 units with a count of 3 make parts of 2 units, hence 4 parts, of
    // which the last is released.
    for (cl_uint i = count; i < parts; ++i) real.clReleaseDevice(devices[i]);
    devices.resize(count);
    return (*made)[{parent, count}] = devices;
}

bool usePoclDevices(const std::string& devices) {
    if (detail::realOpenCLOpened()) return false;
    return detail::setRealLibraryEnvironment("POCL_DEVICES", devices);
}

void overrideInfo(const std::string& function, const void* object, cl_uint param,
                  std::vector<unsigned char> bytes) {
    setInfoAnswer(function, object, param, {CL_SUCCESS, std::move(bytes)});
}

void failInfo(const std::string& function, const void* object, cl_uint param, cl_int status) {
    setInfoAnswer(function, object, param, {status, {}});
}

std::vector<unsigned char> bytesOf(const std::string& text) {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// A const char* picks this overload over the template, whose static_assert rejects pointers. The
// text must not be null.
std::vector<unsigned char> bytesOf(const char* text) {
    return bytesOf(std::string(text));
}

void overrideDeviceType(cl_device_id device, cl_device_type type) {
    overrideDeviceInfo(device, CL_DEVICE_TYPE, type);
}

void overrideMaxWorkItemSizes(cl_device_id device, const std::vector<size_t>& sizes) {
    overrideDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizes);
    // The cast sets the answer's length: this query returns a cl_uint, while a size_t would give 8
    // bytes on a 64-bit build.
    overrideDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, static_cast<cl_uint>(sizes.size()));
}

void failDeviceInfo(cl_device_id device, cl_device_info param, cl_int status) {
    failInfo("clGetDeviceInfo", device, param, status);
}

void overrideBuildLog(const std::string& log) {
    overrideInfo("clGetProgramBuildInfo", nullptr, CL_PROGRAM_BUILD_LOG, bytesOf(log));
}

void failBuildLog(cl_int status) {
    failInfo("clGetProgramBuildInfo", nullptr, CL_PROGRAM_BUILD_LOG, status);
}

void failProgramInfo(cl_program_info param, cl_int status) {
    failInfo("clGetProgramInfo", nullptr, param, status);
}

void setDiscreteMemory(bool on) {
    change([&](detail::LayerState& state) { state.discreteMemory = on; });
}

std::size_t liveDeviceCopies() {
    return detail::liveDeviceCopies();
}

std::vector<CallRecord> callLog(const std::string& function) {
    // Called only for its exception: without it a misspelled name would return an empty list, just
    // like a function with no logged calls.
    detail::functionByName(function);
    return read([&](detail::LayerState& state) {
        std::vector<CallRecord> calls;
        for (const CallRecord& record : state.log)
            if (record.function == function) calls.push_back(record);
        return calls;
    });
}

std::vector<CallRecord> callLog() {
    return read([](detail::LayerState& state) { return state.log; });
}

void clearCallLog() {
    change([](detail::LayerState& state) { state.log.clear(); });
}

}  // namespace cltest
