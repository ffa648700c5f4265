/*
 * Holds the layer's counts, log and prepared answers in one process-wide object. beginCall and
 * endCall bracket a call: the first counts it and picks any injected failure, the second takes it
 * out of progress. The counting, logging and answer functions lock the mutex themselves, and it is
 * not recursive, so they must not be called by code that already holds it.
 */
#include "LayerState.h"

namespace cltest::detail {

// Returns a reference, so one switch serves both the created and the live counts. Device leaves
// the switch for the final return, which gives every path a value.
long long& countOf(ObjectCounts& counts, ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Context: return counts.contexts;
        case ObjectKind::Queue: return counts.queues;
        case ObjectKind::Program: return counts.programs;
        case ObjectKind::Kernel: return counts.kernels;
        case ObjectKind::MemObject: return counts.memObjects;
        case ObjectKind::Event: return counts.events;
        case ObjectKind::Sampler: return counts.samplers;
        case ObjectKind::Device: break;
    }
    return counts.devices;
}

LayerState& layerState() {
    static LayerState* const state = new LayerState;
    return *state;
}

// One total per thread, so adding to it needs no lock.
std::chrono::nanoseconds& TimeInOpenCL::threadTotal() {
    thread_local std::chrono::nanoseconds total{0};
    return total;
}

std::optional<Injected> beginCall(Fn function) {
    LayerState& state = layerState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Incremented before the comparison, so calls are numbered from 1. With firstCall 3, only the
    // third call fails, or the third and all later ones when andLater is set.
    const std::uint64_t call = ++state.calls[static_cast<int>(function)];
    ++state.totalCalls;
    if (++state.inProgress > state.mostAtOnce) state.mostAtOnce = state.inProgress;
    // The first matching injection in list order decides; later ones for the same call are not
    // looked at.
    for (const Injection& injection : state.injections) {
        if (injection.function != function) continue;
        if (call == injection.firstCall || (injection.andLater && call > injection.firstCall))
            return Injected{injection.status, injection.throws};
    }
    return std::nullopt;
}

void endCall() {
    LayerState& state = layerState();
    std::lock_guard<std::mutex> lock(state.mutex);
    --state.inProgress;
}

void countCreated(ObjectKind kind, long long count) {
    LayerState& state = layerState();
    std::lock_guard<std::mutex> lock(state.mutex);
    countOf(state.created, kind) += count;
    countOf(state.live, kind) += count;
}

// Only live moves: create, retain and two releases take it through 1, 2, 1, 0 while created stays
// at 1.
void countReference(ObjectKind kind, long long delta) {
    LayerState& state = layerState();
    std::lock_guard<std::mutex> lock(state.mutex);
    countOf(state.live, kind) += delta;
}

void logCall(CallRecord record) {
    LayerState& state = layerState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.log.push_back(std::move(record));
}

std::optional<InfoAnswer> infoAnswerFor(Fn function, const void* object, cl_uint param) {
    LayerState& state = layerState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // An answer for this very object wins over one stored under nullptr for every object.
    auto found = state.infoAnswers.find({function, object, param});
    if (found == state.infoAnswers.end()) found = state.infoAnswers.find({function, nullptr, param});
    if (found != state.infoAnswers.end()) return found->second;
    // A device that does not share host memory says so, unless a test answers for it.
    if (state.discreteMemory && function == Fn::clGetDeviceInfo && param == CL_DEVICE_HOST_UNIFIED_MEMORY)
        return InfoAnswer{CL_SUCCESS, bytesOf(cl_bool{CL_FALSE})};
    // The machine's local memory, where the environment sets it.
    if (function == Fn::clGetDeviceInfo && param == CL_DEVICE_LOCAL_MEM_SIZE)
        if (const std::optional<cl_ulong> bytes = machineLocalMemSize())
            return InfoAnswer{CL_SUCCESS, bytesOf(*bytes)};
    return std::nullopt;
}

}  // namespace cltest::detail
