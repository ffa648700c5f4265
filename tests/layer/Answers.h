// How a call is answered: by the ICD loader, or by what a test configured.
#pragma once

#include "LayerState.h"

#include <tuple>
#include <type_traits>

namespace cltest::detail {

// The clGet*Info shape: (object, ..., cl_uint param, size_t size, void* value, size_t* size_ret).
template <typename... P>
constexpr bool isInfoQuery() {
    constexpr std::size_t n = sizeof...(P);
    if constexpr (n < 5) {
        return false;
    } else {
        using Params = std::tuple<P...>;
        return std::is_same_v<std::tuple_element_t<n - 4, Params>, cl_uint> &&
               std::is_same_v<std::tuple_element_t<n - 3, Params>, size_t> &&
               std::is_same_v<std::tuple_element_t<n - 2, Params>, void*> &&
               std::is_same_v<std::tuple_element_t<n - 1, Params>, size_t*>;
    }
}

cl_int answerFromOverride(const InfoAnswer& answer, size_t size, void* value, size_t* sizeRet);

// Every function: the loader's answer, unless a test replaced the answer of an info query.
template <Fn F>
struct Answer {
    template <typename R, typename... P>
    static R call(R (*real)(P...), P... args) {
        if constexpr (isInfoQuery<P...>()) {
            constexpr std::size_t n = sizeof...(P);
            const auto all = std::tie(args...);
            if (const auto answer = infoAnswerFor(F, std::get<0>(all), std::get<n - 4>(all)))
                return answerFromOverride(*answer, std::get<n - 3>(all), std::get<n - 2>(all),
                                          std::get<n - 1>(all));
        }
        return real(args...);
    }
};

template <>
struct Answer<Fn::clGetPlatformIDs> {
    static cl_int call(decltype(&::clGetPlatformIDs) real, cl_uint numEntries,
                       cl_platform_id* platforms, cl_uint* numPlatforms);
};

template <>
struct Answer<Fn::clGetDeviceIDs> {
    static cl_int call(decltype(&::clGetDeviceIDs) real, cl_platform_id platform,
                       cl_device_type type, cl_uint numEntries, cl_device_id* devices,
                       cl_uint* numDevices);
};

// These two also count what they make: only they learn how many objects that
// is, even when the caller does not ask.
template <>
struct Answer<Fn::clCreateSubDevices> {
    static cl_int call(decltype(&::clCreateSubDevices) real, cl_device_id parent,
                       const cl_device_partition_property* properties, cl_uint numDevices,
                       cl_device_id* devices, cl_uint* numDevicesRet);
};

template <>
struct Answer<Fn::clCreateKernelsInProgram> {
    static cl_int call(decltype(&::clCreateKernelsInProgram) real, cl_program program,
                       cl_uint numKernels, cl_kernel* kernels, cl_uint* numKernelsRet);
};

}  // namespace cltest::detail
