// The module's one way to ask OpenCL a property of an object, in the manner of
// the Khronos wrapper's getInfo<>: the info code names the type of the answer
// (the wrapper's own table of them), the query goes through CallOpenCL under
// its C function's name, and no caller repeats a size or a status check.
//
//   QueryInfo<CL_DEVICE_LOCAL_MEM_SIZE>(device)           the value; throws QuorCLError
//   QueryInfo<CL_DEVICE_TYPE>(device, &status)            the value, 0 or empty when refused
//   QueryInfo<CL_KERNEL_LOCAL_MEM_SIZE>(kernel, device)   a property of a kernel or a build
//                                                         on one device, or of a kernel's
//                                                         argument, the same two ways
//
// A scalar is asked in one call of its own size; a text or a list in two
// (its size, then its bytes), as the wrapper does.
#pragma once

#include "opencl/OpenCL.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLLibraryCall.h"

namespace quorcl_info {

// Per kind of object (and, for a property per device or per argument, that
// part): the wrapper's table of answer types, the C function, and the
// wrapper's call.
template <typename... Objects>
struct Source;

// A property of the object alone, asked through the wrapper's getInfo.
template <typename InfoTable>
struct OwnProperty {
    using Table = InfoTable;
    template <typename Object, typename T>
    static cl_int ask(const Object& object, cl_uint name, T* value) {
        return object.getInfo(name, value);
    }
};

template <>
struct Source<cl::Platform> : OwnProperty<cl::detail::cl_platform_info> {
    static constexpr const char* kFunction = "clGetPlatformInfo";
};
template <>
struct Source<cl::Device> : OwnProperty<cl::detail::cl_device_info> {
    static constexpr const char* kFunction = "clGetDeviceInfo";
};
template <>
struct Source<cl::Program> : OwnProperty<cl::detail::cl_program_info> {
    static constexpr const char* kFunction = "clGetProgramInfo";
};
template <>
struct Source<cl::Kernel> : OwnProperty<cl::detail::cl_kernel_info> {
    static constexpr const char* kFunction = "clGetKernelInfo";
};

// A property of the object on one device, or of one of a kernel's arguments,
// asked through the wrapper's call for it.
template <typename T>
cl_int askPart(const cl::Program& program, const cl::Device& device, cl_uint name, T* value) {
    return program.getBuildInfo(device, name, value);
}
template <typename T>
cl_int askPart(const cl::Kernel& kernel, const cl::Device& device, cl_uint name, T* value) {
    return kernel.getWorkGroupInfo(device, name, value);
}
template <typename T>
cl_int askPart(const cl::Kernel& kernel, cl_uint argument, cl_uint name, T* value) {
    return kernel.getArgInfo(argument, name, value);
}

template <typename InfoTable>
struct PartProperty {
    using Table = InfoTable;
    template <typename Object, typename Part, typename T>
    static cl_int ask(const Object& object, const Part& part, cl_uint name, T* value) {
        return askPart(object, part, name, value);
    }
};

template <>
struct Source<cl::Program, cl::Device> : PartProperty<cl::detail::cl_program_build_info> {
    static constexpr const char* kFunction = "clGetProgramBuildInfo";
};
template <>
struct Source<cl::Kernel, cl::Device> : PartProperty<cl::detail::cl_kernel_work_group_info> {
    static constexpr const char* kFunction = "clGetKernelWorkGroupInfo";
};
template <>
struct Source<cl::Kernel, cl_uint> : PartProperty<cl::detail::cl_kernel_arg_info> {
    static constexpr const char* kFunction = "clGetKernelArgInfo";
};

}  // namespace quorcl_info

// The type OpenCL answers the property Name of such objects with.
template <cl_int Name, typename... Objects>
using QuorCLInfoType = typename cl::detail::param_traits<
    typename quorcl_info::Source<Objects...>::Table, Name>::param_type;

// The status of the query; the value is to be read only when it succeeds. The
// one form for CL_PROGRAM_BINARIES, whose value is sized on the way in.
template <cl_int Name, typename... Objects>
cl_int QueryInfoInto(QuorCLInfoType<Name, Objects...>* value, const Objects&... objects) {
    using Asked = quorcl_info::Source<Objects...>;
    return CallOpenCL(Asked::kFunction, [&] { return Asked::ask(objects..., Name, value); });
}

// The value, value-initialised (0, empty) when OpenCL refuses the query, whose
// status is left in *status. Part: the device of a build's or a kernel's
// property, the index of a kernel's argument.
template <cl_int Name, typename Object>
QuorCLInfoType<Name, Object> QueryInfo(const Object& object, cl_int* status) {
    QuorCLInfoType<Name, Object> value{};
    *status = QueryInfoInto<Name, Object>(&value, object);
    if (*status != CL_SUCCESS) value = {};
    return value;
}
template <cl_int Name, typename Object, typename Part>
QuorCLInfoType<Name, Object, Part> QueryInfo(const Object& object, const Part& part,
                                             cl_int* status) {
    QuorCLInfoType<Name, Object, Part> value{};
    *status = QueryInfoInto<Name, Object, Part>(&value, object, part);
    if (*status != CL_SUCCESS) value = {};
    return value;
}

// The value; throws QuorCLError when OpenCL refuses the query.
template <cl_int Name, typename Object>
QuorCLInfoType<Name, Object> QueryInfo(const Object& object) {
    cl_int status = CL_SUCCESS;
    QuorCLInfoType<Name, Object> value = QueryInfo<Name>(object, &status);
    ThrowIfCLError(status);
    return value;
}
template <cl_int Name, typename Object, typename Part>
QuorCLInfoType<Name, Object, Part> QueryInfo(const Object& object, const Part& part) {
    cl_int status = CL_SUCCESS;
    QuorCLInfoType<Name, Object, Part> value = QueryInfo<Name>(object, part, &status);
    ThrowIfCLError(status);
    return value;
}
