// The one place where what an operation's work throws becomes the
// operation's result. The kinds are tried in one fixed order: a host error
// code thrown as int, an OpenCL status (QuorCLError), a runtime error with a
// message for the user, anything else.
#pragma once

#include <stdexcept>

#include "zeb/ZEBErrorCodes.h"
#include "opencl/QuorCLError.h"
#include "operations/QuorCLMessages.h"

// How an operation tells its failures apart.
enum class QuorCLFailureReport {
    // A host error code is returned unchanged, an OpenCL status is answered
    // by the operation's own handler, a runtime error's message is printed
    // and 1506 returned, anything else is 1506.
    kByKind,
    // Every failure is 1506 and nothing is printed (QuorCLInfo).
    kAsRuntimeError,
};

// Runs work() and returns its result, or the answer to what it threw.
// answerOpenCLError(const QuorCLError&) gives the result for an OpenCL
// status; it is not called with kAsRuntimeError.
template <typename Work, typename OpenCLErrorAnswer>
int RunOperation(QuorCLFailureReport report, Work&& work, OpenCLErrorAnswer&& answerOpenCLError) {
    const bool byKind = report == QuorCLFailureReport::kByKind;
    try {
        return work();
    } catch (int code) {
        return byKind ? code : kRuntimeError;
    } catch (const QuorCLError& e) {
        return byKind ? answerOpenCLError(e) : kRuntimeError;
    } catch (const std::runtime_error& e) {
        if (byKind) NoticeRuntimeError(e);
        return kRuntimeError;
    } catch (...) {
        return kRuntimeError;
    }
}
