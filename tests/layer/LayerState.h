// What the layer knows and what tests have asked of it, behind one mutex.
#pragma once

#include "LayerFunctions.h"
#include "layer/OpenCLTestLayer.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace cltest::detail {

enum class ObjectKind { Context, Queue, Program, Kernel, MemObject, Event, Sampler, Device };

long long& countOf(ObjectCounts& counts, ObjectKind kind);

struct Injection {
    Fn function;
    std::uint64_t firstCall;  // in the function's own call count
    bool andLater;
    cl_int status;
    bool throws = false;  // a C++ exception instead of the status
};

// What beginCall found for the call.
struct Injected {
    cl_int status;
    bool throws;
};

struct InfoKey {
    Fn function;
    const void* object;  // nullptr: every object
    cl_uint param;
    bool operator<(const InfoKey& other) const {
        return std::tie(function, object, param) < std::tie(other.function, other.object, other.param);
    }
};

struct InfoAnswer {
    cl_int status = CL_SUCCESS;
    std::vector<unsigned char> bytes;
};

// Everything reset() clears.
struct LayerData {
    std::array<std::uint64_t, functionCount> calls{};
    std::uint64_t totalCalls = 0;
    std::vector<Injection> injections;
    ObjectCounts created;
    ObjectCounts live;
    std::map<InfoKey, InfoAnswer> infoAnswers;
    unsigned platformRepeat = 1;
    unsigned deviceRepeat = 1;
    std::optional<std::vector<cl_device_id>> deviceList;
    std::vector<CallRecord> log;
    bool discreteMemory = false;
    unsigned mostAtOnce = 0;  // the most calls in progress at one time
};

struct LayerState : LayerData {
    std::mutex mutex;
    unsigned inProgress = 0;  // calls begun and not yet ended; reset() keeps it
};

// Never destroyed, like the loader it fronts.
LayerState& layerState();

// Counts the call and says whether it is to fail, and how.
std::optional<Injected> beginCall(Fn function);
// The call that beginCall counted has returned or thrown.
void endCall();

// The calling thread's time inside OpenCL calls, the layer's own work
// included: one clock read as a call comes in and one as it leaves.
class TimeInOpenCL {
public:
    TimeInOpenCL() : start(std::chrono::steady_clock::now()) {}
    ~TimeInOpenCL() { threadTotal() += std::chrono::steady_clock::now() - start; }
    static std::chrono::nanoseconds& threadTotal();

private:
    std::chrono::steady_clock::time_point start;
};
void countCreated(ObjectKind kind, long long count);
void countReference(ObjectKind kind, long long delta);
void logCall(CallRecord record);
std::optional<InfoAnswer> infoAnswerFor(Fn function, const void* object, cl_uint param);

}  // namespace cltest::detail
