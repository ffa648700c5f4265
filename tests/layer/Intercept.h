// The one path of every OpenCL call through the layer: count it, log its
// arguments, fail it if a test asked so, else answer it and account for the
// objects it made or released.
#pragma once

#include "Answers.h"
#include "CallRecorders.h"
#include "DeviceCopies.h"
#include "ObjectAccounting.h"

#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>

namespace cltest::detail {

[[noreturn]] void missingFunction(Fn function);

template <typename R, typename... P>
R injectedResult(cl_int status, P... args) {
    if constexpr (std::is_same_v<R, cl_int>) {
        return status;
    } else {
        static_assert(std::is_pointer_v<R>, "an OpenCL call returns a status or a pointer");
        constexpr std::size_t n = sizeof...(P);
        if constexpr (n > 0) {
            if constexpr (std::is_same_v<std::tuple_element_t<n - 1, std::tuple<P...>>, cl_int*>) {
                cl_int* errcodeRet = std::get<n - 1>(std::tie(args...));
                if (errcodeRet != nullptr) *errcodeRet = status;
            }
        }
        return nullptr;
    }
}

template <Fn F, typename R, typename... P>
R intercept(R (*real)(P...), std::tuple<P...> args) {
    if (real == nullptr) missingFunction(F);
    const TimeInOpenCL timed;
    const std::optional<Injected> injected = beginCall(F);
    struct CallEnd {
        ~CallEnd() { endCall(); }
    } end;
    std::apply([](const P&... a) { Recorder<F>::record(a...); }, args);
    if (injected && injected->throws)
        throw std::runtime_error(std::string("the test layer threw out of ") + functionName(F));
    if (injected)
        return std::apply([&](P... a) { return injectedResult<R>(injected->status, a...); }, args);
    const R result = std::apply([&](P... a) { return Answer<F>::call(real, a...); }, args);
    std::apply([&](const P&... a) { Accounting<F>::after(result, a...); }, args);
    return result;
}

}  // namespace cltest::detail
