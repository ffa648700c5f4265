#include "FaultInjection.h"

#include <algorithm>
#include <iostream>

namespace reliability {

std::ostream& operator<<(std::ostream& out, const InjectionPoint& point) {
    return out << point.function << " #" << point.nth << " failing with " << point.status;
}

// Searching backwards from position 0 can only match at the start, so this is a test for a prefix.
bool IsReferenceCall(const std::string& function) {
    return function.rfind("clRetain", 0) == 0 || function.rfind("clRelease", 0) == 0;
}

bool IsRemarkQuery(const std::string& function) {
    return function == "clGetKernelArgInfo" || function == "clGetKernelInfo";
}

cl_int RealisticStatus(const std::string& function) {
    // Distinct statuses where OpenCL allows, so that a code passed on from the
    // wrong call would show.
    static const std::map<std::string, cl_int> kStatuses = {
        {"clGetPlatformIDs", CL_OUT_OF_HOST_MEMORY},
        {"clGetPlatformInfo", CL_INVALID_VALUE},
        {"clGetDeviceIDs", CL_OUT_OF_RESOURCES},
        {"clGetDeviceInfo", CL_INVALID_VALUE},
        {"clCreateContext", CL_DEVICE_NOT_AVAILABLE},
        {"clCreateCommandQueue", CL_OUT_OF_RESOURCES},
        {"clCreateProgramWithSource", CL_OUT_OF_HOST_MEMORY},
        {"clCreateProgramWithBinary", CL_INVALID_BINARY},
        {"clBuildProgram", CL_BUILD_PROGRAM_FAILURE},
        {"clGetProgramBuildInfo", CL_INVALID_VALUE},
        {"clGetProgramInfo", CL_INVALID_VALUE},
        {"clCreateKernel", CL_INVALID_KERNEL_NAME},
        {"clGetKernelInfo", CL_INVALID_KERNEL},
        {"clGetKernelArgInfo", CL_KERNEL_ARG_INFO_NOT_AVAILABLE},
        {"clCreateBuffer", CL_MEM_OBJECT_ALLOCATION_FAILURE},
        {"clEnqueueWriteBuffer", CL_OUT_OF_RESOURCES},
        {"clEnqueueReadBuffer", CL_OUT_OF_HOST_MEMORY},
        {"clEnqueueMapBuffer", CL_MAP_FAILURE},
        {"clEnqueueUnmapMemObject", CL_INVALID_VALUE},
        {"clSetKernelArg", CL_INVALID_ARG_SIZE},
        {"clGetKernelWorkGroupInfo", CL_INVALID_KERNEL},
        {"clEnqueueNDRangeKernel", CL_INVALID_WORK_GROUP_SIZE},
        {"clFinish", CL_OUT_OF_RESOURCES},
    };
    const auto it = kStatuses.find(function);
    return it == kStatuses.end() ? CL_SUCCESS : it->second;
}

RunCalls InjectionPointsOf(const std::map<std::string, std::uint64_t>& counts) {
    RunCalls calls;
    for (const auto& [function, count] : counts) {
        if (IsReferenceCall(function)) {
            calls.referenceCalls += count;
            continue;
        }
        const cl_int status = RealisticStatus(function);
        if (status == CL_SUCCESS) {
            calls.unknown.push_back(function);
            continue;
        }
        std::vector<InjectionPoint>& points =
            IsRemarkQuery(function) ? calls.remarkQueries : calls.points;
        for (std::uint64_t nth = 1; nth <= count; ++nth) points.push_back({function, nth, status});
    }
    return calls;
}

// The counter moves only on calls of this function: in a log of clCreateBuffer, clFinish,
// clCreateBuffer the second clCreateBuffer is at position 2. An nth of 0 never matches and gives
// -1.
long IndexOfCall(const std::vector<cltest::CallRecord>& log, const std::string& function,
                 std::uint64_t nth) {
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].function == function && ++seen == nth) return static_cast<long>(i);
    return -1;
}

std::string UnfinishedEnqueues(const std::vector<cltest::CallRecord>& log) {
    long lastEnqueue = -1, lastFinish = -1;
    for (std::size_t i = 0; i < log.size(); ++i) {
        // The prefix takes in transfers, maps and unmaps as well as kernel runs; whether a
        // transfer was blocking is not looked at, so it needs a later clFinish too.
        if (log[i].function.rfind("clEnqueue", 0) == 0) lastEnqueue = static_cast<long>(i);
        if (log[i].function == "clFinish") lastFinish = static_cast<long>(i);
    }
    if (lastEnqueue < 0 || lastFinish > lastEnqueue) return {};
    return log[lastEnqueue].function + " (call " + std::to_string(lastEnqueue) +
           " of the log) is not followed by clFinish";
}

// A log of one map followed by a failed unmap gives 1, because the failed unmap released nothing.
// If the failed call is not in the log, failedAt is -1, no entry is skipped, and each map and
// unmap counts.
long UnmappedBuffers(const std::vector<cltest::CallRecord>& log, const InjectionPoint& failed) {
    const long failedAt = IndexOfCall(log, failed.function, failed.nth);
    long mapped = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (static_cast<long>(i) == failedAt) continue;
        if (log[i].function == "clEnqueueMapBuffer") ++mapped;
        if (log[i].function == "clEnqueueUnmapMemObject") --mapped;
    }
    return mapped;
}

// An index of -1 examines the whole log. Repeated calls are listed each time, in log order.
std::vector<std::string> CallsAfter(const std::vector<cltest::CallRecord>& log, long index,
                                    const std::vector<std::string>& allowed) {
    std::vector<std::string> extra;
    for (std::size_t i = static_cast<std::size_t>(index + 1); i < log.size(); ++i)
        if (std::find(allowed.begin(), allowed.end(), log[i].function) == allowed.end())
            extra.push_back(log[i].function);
    return extra;
}

long KeptBuffers(const std::vector<cltest::CallRecord>& log, const InjectionPoint& failed) {
    const long failedAt = IndexOfCall(log, failed.function, failed.nth);
    long made = 0;
    // A failed clCreateBuffer made no buffer and is left out. The name is tested first because
    // at() throws if a record has no host_ptr field.
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].function == "clCreateBuffer" && static_cast<long>(i) != failedAt &&
            log[i].fields.at("host_ptr") == 0)
            ++made;
    // With 3 buffers made and a failed write right after a map, spoiled is 2 and 1 buffer is kept.
    // The result is held at 0, since a failed map in a run that made no buffer of this kind would
    // give 0 - 1.
    long spoiled = 0;
    if (failed.function == "clEnqueueWriteBuffer" || failed.function == "clEnqueueReadBuffer") {
        spoiled = 1;
        // A staged copy maps its staging buffer right before it.
        if (failedAt > 0 && log[failedAt - 1].function == "clEnqueueMapBuffer") ++spoiled;
    } else if (failed.function == "clEnqueueMapBuffer" ||
               failed.function == "clEnqueueUnmapMemObject") {
        spoiled = 1;
    }
    // A run over the wave's memory (0x08) maps a buffer that is never kept.
    return std::max(0L, made - spoiled);
}

cltest::ObjectCounts CachedPart(const cltest::ObjectCounts& afterNormalRun, bool context,
                                bool queue, bool program, bool kernel) {
    cltest::ObjectCounts expected;
    if (context) {
        expected.contexts = afterNormalRun.contexts;
        expected.devices = afterNormalRun.devices;
    }
    if (queue) expected.queues = afterNormalRun.queues;
    if (program) expected.programs = afterNormalRun.programs;
    if (kernel) expected.kernels = afterNormalRun.kernels;
    return expected;
}

void PrintSweepFigures(const std::string& what, const RunCalls& calls,
                       const cltest::ObjectCounts& createdByOneRun) {
    std::cout << "[ sweep    ] " << what << ": " << calls.points.size()
              << " OpenCL calls failed one at a time, " << calls.referenceCalls
              << " retain/release calls counted but not failed; one run creates "
              << createdByOneRun << std::endl;
}

}  // namespace reliability
