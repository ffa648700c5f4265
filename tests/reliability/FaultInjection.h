// One run's OpenCL calls as a list of places to fail: every call the layer
// counted, each failed alone in a run of its own with a status that call can
// really return. Retain and release calls are kept apart: the module does not
// examine their results (a failed release only leaks in OpenCL's terms), so
// they are counted, not failed. The queries a run makes only to remark on
// its arguments (a kernel's parameter declarations) are kept apart too:
// failing one must leave the run as it was, so they are failed in turn but
// not as failures of the run.
#pragma once

#include <CL/cl.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "layer/OpenCLTestLayer.h"

namespace reliability {

struct InjectionPoint {
    std::string function;
    std::uint64_t nth;  // 1: the function's first call in the run
    cl_int status;
};
std::ostream& operator<<(std::ostream& out, const InjectionPoint& point);

bool IsReferenceCall(const std::string& function);
bool IsRemarkQuery(const std::string& function);
// A status the function can return when it fails; 0 for a function the
// table does not know yet (the caller reports it).
cl_int RealisticStatus(const std::string& function);

struct RunCalls {
    std::vector<InjectionPoint> points;  // every call but retains, releases, remark queries
    std::vector<InjectionPoint> remarkQueries;  // failed without failing the run
    std::uint64_t referenceCalls = 0;    // retains and releases, not failed
    std::vector<std::string> unknown;    // functions without a realistic status
};
RunCalls InjectionPointsOf(const std::map<std::string, std::uint64_t>& counts);

// Position in `log` of the nth (from 1) call of `function`, or -1.
long IndexOfCall(const std::vector<cltest::CallRecord>& log, const std::string& function,
                 std::uint64_t nth);
// Empty when every enqueued command was waited for: a clFinish comes after
// the last clEnqueue* call of `log` (or nothing was enqueued); else what is wrong.
std::string UnfinishedEnqueues(const std::vector<cltest::CallRecord>& log);
// Successful maps in `log` less successful unmaps, the failed call `failed`
// not counted as either: above 0 when a mapping was left behind.
long UnmappedBuffers(const std::vector<cltest::CallRecord>& log, const InjectionPoint& failed);
// The functions called after position `index` of `log` that are not in `allowed`.
std::vector<std::string> CallsAfter(const std::vector<cltest::CallRecord>& log, long index,
                                    const std::vector<std::string>& allowed);

// The buffers a failed run gives back to the buffer pool: those it made
// without host memory, less those the failed call acted on (a transfer's
// buffer and the staging buffer whose mapped memory it used, or the buffer of
// a map or an unmap).
long KeptBuffers(const std::vector<cltest::CallRecord>& log, const InjectionPoint& failed);

// What a failed call may leave: the cached context (with its device) when
// the run made it, the pooled queue when the run made it, the kept program
// when the run built it, the kernel kept with it when the run made it and
// did not spoil it; nothing else.
cltest::ObjectCounts CachedPart(const cltest::ObjectCounts& afterNormalRun, bool context,
                                bool queue, bool program = false, bool kernel = false);

// The line the sweep prints for the figures.
void PrintSweepFigures(const std::string& what, const RunCalls& calls,
                       const cltest::ObjectCounts& createdByOneRun);

}  // namespace reliability
