// What a successful call adds to the live references of each object kind:
// a returned handle is one new object, so is each event a call writes to its
// cl_event* out-parameter; retains add one reference and releases take one.
#pragma once

#include "LayerState.h"

namespace cltest::detail {

// The default for results that own no counted object, such as a cl_int status or the void* of a
// mapped region.
template <typename H>
struct HandleKind {
    static constexpr bool isHandle = false;
};

#define QUORCL_HANDLE_KIND(type, objectKind)                          \
    template <>                                                       \
    struct HandleKind<type> {                                         \
        static constexpr bool isHandle = true;                        \
        static constexpr ObjectKind kind = ObjectKind::objectKind;    \
    };
QUORCL_HANDLE_KIND(cl_context, Context)
QUORCL_HANDLE_KIND(cl_command_queue, Queue)
QUORCL_HANDLE_KIND(cl_program, Program)
QUORCL_HANDLE_KIND(cl_kernel, Kernel)
QUORCL_HANDLE_KIND(cl_mem, MemObject)
QUORCL_HANDLE_KIND(cl_event, Event)
QUORCL_HANDLE_KIND(cl_sampler, Sampler)
#undef QUORCL_HANDLE_KIND

inline bool succeeded(cl_int status) { return status == CL_SUCCESS; }
// Calls that return a pointer report failure by returning null, so their error code need not be
// read here.
template <typename T>
bool succeeded(T* result) { return result != nullptr; }

// Chosen over the template below for an argument of exactly cl_event*. A wait list is const
// cl_event* and does not convert, so its events are not counted as new. Null means the caller
// asked for no event.
inline void countEventOut(cl_event* event) {
    if (event != nullptr) countCreated(ObjectKind::Event, 1);
}
template <typename T>
void countEventOut(const T&) {}

// Used for each function without a specialisation below. A successful clEnqueueMapBuffer with an
// event pointer counts one Event and nothing for the region; a successful clCreateBuffer counts
// one MemObject.
template <Fn F>
struct Accounting {
    template <typename R, typename... P>
    static void after(const R& result, const P&... args) {
        // After a failure no object was handed out, and an event variable may hold nothing valid,
        // so nothing is counted.
        if (!succeeded(result)) return;
        // Must be if constexpr: the default HandleKind has no kind member, so a plain if would not
        // compile for a status result.
        if constexpr (HandleKind<R>::isHandle) countCreated(HandleKind<R>::kind, 1);
        (countEventOut(args), ...);
    }
};

// Retain and release return a status and take the handle as an argument, which the general
// template would not count. The suffix must complete the API name, while objectKind names the
// counter, hence two parameters: CommandQueue counts as Queue. A refused call changes nothing.
#define QUORCL_REFERENCE_ACCOUNTING(suffix, objectKind)                                  \
    template <>                                                                          \
    struct Accounting<Fn::clRetain##suffix> {                                            \
        template <typename H>                                                            \
        static void after(cl_int status, H) {                                            \
            if (status == CL_SUCCESS) countReference(ObjectKind::objectKind, +1);        \
        }                                                                                \
    };                                                                                   \
    template <>                                                                          \
    struct Accounting<Fn::clRelease##suffix> {                                           \
        template <typename H>                                                            \
        static void after(cl_int status, H) {                                            \
            if (status == CL_SUCCESS) countReference(ObjectKind::objectKind, -1);        \
        }                                                                                \
    };
// cl_device_id has no HandleKind above, so this accounting moves the device count only through
// retain and release.
QUORCL_REFERENCE_ACCOUNTING(Device, Device)
QUORCL_REFERENCE_ACCOUNTING(Context, Context)
QUORCL_REFERENCE_ACCOUNTING(CommandQueue, Queue)
QUORCL_REFERENCE_ACCOUNTING(Program, Program)
QUORCL_REFERENCE_ACCOUNTING(Kernel, Kernel)
QUORCL_REFERENCE_ACCOUNTING(MemObject, MemObject)
QUORCL_REFERENCE_ACCOUNTING(Event, Event)
QUORCL_REFERENCE_ACCOUNTING(Sampler, Sampler)
#undef QUORCL_REFERENCE_ACCOUNTING

}  // namespace cltest::detail
