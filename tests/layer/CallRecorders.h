// The arguments kept in the call log, per function (the list of fields is in
// OpenCLTestLayer.h). Every other function logs nothing.
#pragma once

#include "LayerState.h"

#include <cstring>
#include <string>

namespace cltest::detail {

// Used for each function without a specialization below. It accepts any argument list, so a caller
// can record every function in the same way.
template <Fn F>
struct Recorder {
    template <typename... A>
    static void record(const A&...) {}
};

// Log fields hold integers, so a yes or no is stored as 1 or 0. The fields ending in "_null" hold
// 1 when the pointer was null.
inline long long flag(bool value) { return value ? 1 : 0; }

// Follows OpenCL's rule for source strings: a missing or zero length means the text ends at its
// zero byte. "abc" with length 2 gives "ab", and with length 0 gives "abc". Null text gives an
// empty string.
inline std::string sizedText(const char* text, const size_t* length) {
    if (text == nullptr) return {};
    return length != nullptr && *length != 0 ? std::string(text, *length) : std::string(text);
}

// Adds the fields shared by the map, kernel, read and write commands. It must run before the
// record is moved into logCall.
inline void addEnqueueFields(CallRecord& record, cl_command_queue queue, cl_uint numEvents,
                             cl_event* event) {
    record.fields["queue"] = addressOf(queue);
    record.fields["num_events"] = numEvents;
    record.fields["event_null"] = flag(event == nullptr);
}

template <>
struct Recorder<Fn::clBuildProgram> {
    // The callback and its user data fall into Rest and are not logged.
    template <typename... Rest>
    static void record(cl_program, cl_uint numDevices, const cl_device_id*, const char* options,
                       const Rest&...) {
        // Null options and an empty string both leave the text empty; only options_null tells them
        // apart.
        logCall({"clBuildProgram",
                 {{"num_devices", numDevices}, {"options_null", flag(options == nullptr)}},
                 options != nullptr ? options : ""});
    }
};

template <>
struct Recorder<Fn::clCreateBuffer> {
    static void record(cl_context, cl_mem_flags flags, size_t size, void* hostPtr, cl_int*) {
        // The casts are needed because braces refuse a narrowing conversion from an unsigned
        // 64-bit value to a signed one. Only the address of the host memory is kept, not its
        // content.
        logCall({"clCreateBuffer",
                 {{"flags", static_cast<long long>(flags)},
                  {"size", static_cast<long long>(size)},
                  {"host_ptr", addressOf(hostPtr)}},
                 {}});
    }
};

template <>
struct Recorder<Fn::clCreateCommandQueue> {
    static void record(cl_context, cl_device_id device, cl_command_queue_properties properties,
                       cl_int*) {
        // Properties are stored as the raw bit mask, so a test has to check single flags with a
        // bit operation.
        logCall({"clCreateCommandQueue",
                 {{"device", addressOf(device)}, {"properties", static_cast<long long>(properties)}},
                 {}});
    }
};

template <>
struct Recorder<Fn::clCreateContext> {
    // Notify is a template parameter so that the callback's exact function type need not be
    // spelled out here.
    template <typename Notify>
    static void record(const cl_context_properties* properties, cl_uint numDevices,
                       const cl_device_id* devices, Notify notify, void* userData, cl_int*) {
        // The first device is read only when the array exists and has an entry; otherwise device0
        // is the address made from a null pointer. Further devices show only in num_devices.
        logCall({"clCreateContext",
                 {{"num_devices", numDevices},
                  {"device0", addressOf(devices != nullptr && numDevices > 0 ? devices[0] : nullptr)},
                  {"properties_null", flag(properties == nullptr)},
                  {"pfn_notify_null", flag(notify == nullptr)},
                  {"user_data_null", flag(userData == nullptr)}},
                 {}});
    }
};

template <>
struct Recorder<Fn::clCreateKernel> {
    static void record(cl_program program, const char* name, cl_int*) {
        // The kernel name goes into the record's text, and a null name is stored as an empty one.
        logCall({"clCreateKernel", {{"program", addressOf(program)}}, name != nullptr ? name : ""});
    }
};

template <>
struct Recorder<Fn::clCreateProgramWithSource> {
    // Joins all source pieces into one text, without separators, as the program would see them.
    static void record(cl_context, cl_uint count, const char** strings, const size_t* lengths,
                       cl_int*) {
        CallRecord record{"clCreateProgramWithSource",
                          {{"count", count}, {"lengths_null", flag(lengths == nullptr)}},
                          {}};
        // The field is left out when there are no lengths, so a test should look at lengths_null
        // before reading length0.
        if (lengths != nullptr && count > 0) record.fields["length0"] = static_cast<long long>(lengths[0]);
        // Each piece follows its own length: "ab" and "cd" with lengths 1 and 0 give "acd". A null
        // array of strings leaves the text empty.
        for (cl_uint i = 0; strings != nullptr && i < count; ++i)
            record.text += sizedText(strings[i], lengths != nullptr ? &lengths[i] : nullptr);
        logCall(std::move(record));
    }
};

template <>
struct Recorder<Fn::clCreateProgramWithBinary> {
    static void record(cl_context, cl_uint numDevices, const cl_device_id*, const size_t* lengths,
                       const unsigned char**, cl_int* binaryStatus, cl_int*) {
        // The binaries themselves are not copied; the log keeps the number of devices, whether a
        // status array was passed, and the first length.
        CallRecord record{"clCreateProgramWithBinary",
                          {{"num_devices", numDevices},
                           {"binary_status_null", flag(binaryStatus == nullptr)}},
                          {}};
        // Guarded against a null or empty array, in which case length0 is absent.
        if (lengths != nullptr && numDevices > 0) record.fields["length0"] = static_cast<long long>(lengths[0]);
        logCall(std::move(record));
    }
};

template <>
struct Recorder<Fn::clEnqueueMapBuffer> {
    // The wait list and the error pointer are not logged; of the events, only their number and
    // whether one was asked for are kept.
    static void record(cl_command_queue queue, cl_mem buffer, cl_bool blocking, cl_map_flags mapFlags,
                       size_t offset, size_t size, cl_uint numEvents, const cl_event*,
                       cl_event* event, cl_int*) {
        CallRecord record{"clEnqueueMapBuffer",
                          {{"buffer", addressOf(buffer)},
                           {"blocking", blocking},
                           {"map_flags", static_cast<long long>(mapFlags)},
                           {"offset", static_cast<long long>(offset)},
                           {"size", static_cast<long long>(size)}},
                          {}};
        addEnqueueFields(record, queue, numEvents, event);
        logCall(std::move(record));
    }
};

// The sizes are copied as numbers during the call, because the caller's arrays may be gone when a
// test reads the log.
template <>
struct Recorder<Fn::clEnqueueNDRangeKernel> {
    static void record(cl_command_queue queue, cl_kernel kernel, cl_uint workDim,
                       const size_t* globalOffset, const size_t* global, const size_t* local,
                       cl_uint numEvents, const cl_event*, cl_event* event) {
        CallRecord record{"clEnqueueNDRangeKernel",
                          {{"kernel", addressOf(kernel)},
                           {"work_dim", workDim},
                           {"global_offset_null", flag(globalOffset == nullptr)},
                           {"global_null", flag(global == nullptr)},
                           {"local_null", flag(local == nullptr)}},
                          {}};
        // OpenCL guarantees at least three dimensions, and the cap keeps a larger workDim from
        // adding more fields. With workDim 2, global {64, 32} and null local, the record gets
        // global0 = 64 and global1 = 32 but no local fields.
        for (cl_uint i = 0; i < workDim && i < 3; ++i) {
            if (global != nullptr) record.fields["global" + std::to_string(i)] = static_cast<long long>(global[i]);
            if (local != nullptr) record.fields["local" + std::to_string(i)] = static_cast<long long>(local[i]);
        }
        addEnqueueFields(record, queue, numEvents, event);
        logCall(std::move(record));
    }
};

// Reads and writes share one set of fields, so a test can check both in the same way. Taking ptr
// as const void* lets both kinds of host pointer through; the bytes behind it are not read.
inline void recordTransfer(const char* function, cl_command_queue queue, cl_mem buffer,
                           cl_bool blocking, size_t offset, size_t size, const void* ptr,
                           cl_uint numEvents, cl_event* event) {
    CallRecord record{function,
                      {{"buffer", addressOf(buffer)},
                       {"blocking", blocking},
                       {"offset", static_cast<long long>(offset)},
                       {"size", static_cast<long long>(size)},
                       {"ptr", addressOf(ptr)}},
                      {}};
    addEnqueueFields(record, queue, numEvents, event);
    logCall(std::move(record));
}

template <>
struct Recorder<Fn::clEnqueueReadBuffer> {
    static void record(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset,
                       size_t size, void* ptr, cl_uint numEvents, const cl_event*, cl_event* event) {
        recordTransfer("clEnqueueReadBuffer", queue, buffer, blocking, offset, size, ptr, numEvents, event);
    }
};

template <>
struct Recorder<Fn::clEnqueueWriteBuffer> {
    static void record(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset,
                       size_t size, const void* ptr, cl_uint numEvents, const cl_event*,
                       cl_event* event) {
        recordTransfer("clEnqueueWriteBuffer", queue, buffer, blocking, offset, size, ptr, numEvents, event);
    }
};

template <>
struct Recorder<Fn::clEnqueueUnmapMemObject> {
    template <typename... Rest>
    static void record(cl_command_queue queue, cl_mem memobj, void* mapped, const Rest&...) {
        // The event arguments are dropped here, so this record has no num_events or event_null,
        // unlike those made through addEnqueueFields.
        logCall({"clEnqueueUnmapMemObject",
                 {{"queue", addressOf(queue)}, {"memobj", addressOf(memobj)}, {"ptr", addressOf(mapped)}},
                 {}});
    }
};

template <>
struct Recorder<Fn::clFinish> {
    static void record(cl_command_queue queue) {
        // The queue's address is the link to the enqueue records, which store theirs under the
        // same key.
        logCall({"clFinish", {{"queue", addressOf(queue)}}, {}});
    }
};

template <>
struct Recorder<Fn::clGetDeviceIDs> {
    static void record(cl_platform_id, cl_device_type type, cl_uint numEntries, cl_device_id*, cl_uint*) {
        // A num_entries of 0 marks a query for the count alone. The platform is not logged, so
        // calls for different platforms look alike apart from their order.
        logCall({"clGetDeviceIDs",
                 {{"device_type", static_cast<long long>(type)}, {"num_entries", numEntries}},
                 {}});
    }
};

// Shared by the three info queries. A first call for the size usually shows size 0 and value_null
// 1, and the call that fetches the data shows the real size and 0.
inline void recordInfoQuery(const char* function, const void* device, cl_uint param, size_t size,
                            const void* value) {
    CallRecord record{function,
                      {{"param", param},
                       {"size", static_cast<long long>(size)},
                       {"value_null", flag(value == nullptr)}},
                      {}};
    // The field exists only for a device that is not null, so a test must not expect it in each
    // record.
    if (device != nullptr) record.fields["device"] = addressOf(device);
    logCall(std::move(record));
}

template <>
struct Recorder<Fn::clGetDeviceInfo> {
    static void record(cl_device_id device, cl_device_info param, size_t size, void* value, size_t*) {
        recordInfoQuery("clGetDeviceInfo", device, param, size, value);
    }
};

template <>
struct Recorder<Fn::clGetProgramBuildInfo> {
    static void record(cl_program, cl_device_id device, cl_program_build_info param, size_t size,
                       void* value, size_t*) {
        // The program is not logged; the device and the parameter tell the records apart.
        recordInfoQuery("clGetProgramBuildInfo", device, param, size, value);
    }
};

template <>
struct Recorder<Fn::clGetProgramInfo> {
    static void record(cl_program, cl_program_info param, size_t size, void* value, size_t*) {
        // This query concerns a program and no device, so null is passed and the record has no
        // device field.
        recordInfoQuery("clGetProgramInfo", nullptr, param, size, value);
    }
};

template <>
struct Recorder<Fn::clSetKernelArg> {
    static void record(cl_kernel kernel, cl_uint index, size_t size, const void* value) {
        // The argument's bytes are not kept, only their size. A null value with a size above zero
        // is how OpenCL reserves local memory, so value_null and size together show that case.
        logCall({"clSetKernelArg",
                 {{"kernel", addressOf(kernel)},
                  {"index", index},
                  {"size", static_cast<long long>(size)},
                  {"value_null", flag(value == nullptr)}},
                 {}});
    }
};

}  // namespace cltest::detail
