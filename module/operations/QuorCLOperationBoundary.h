// The one place where what an operation's work throws becomes the
// operation's result. The outcome exceptions (opencl/QuorCLOutcomeExceptions.h)
// are tried in one fixed order: a host result code, an OpenCL status (QuorCLError), a runtime
// error with its line, a silent runtime error, an OpenCL library that threw;
// the last clause is for what no code of the module throws (the standard
// library's own failures, such as an allocation refused).
#pragma once

#include "zeb/ZEBErrorCodes.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLOutcomeExceptions.h"
#include "operations/QuorCLMessages.h"

// How an operation tells its failures apart.
enum class QuorCLFailureReport {
    // A host result code is returned unchanged, an OpenCL status is answered
    // by the operation's own handler, a runtime error's line is printed and
    // 1506 returned, any other failure is 1506.
    kByKind,
    // Every failure is 1506 and nothing is printed (QuorCLInfo).
    kAsRuntimeError,
};

// Runs work() and returns its result, or the answer to what it threw.
// answerOpenCLError(const QuorCLError&) gives the result for an OpenCL
// status; it is not called with kAsRuntimeError. An OpenCL library that
// threw is never silent: its line is printed for every operation.
template <typename Work, typename OpenCLErrorAnswer>
int RunOperation(QuorCLFailureReport report, Work&& work, OpenCLErrorAnswer&& answerOpenCLError) {
    const bool byKind = report == QuorCLFailureReport::kByKind;
    try {
        return work();
    } catch (const QuorCLHostResult& result) {
        return byKind ? result.code : kRuntimeError;
    } catch (const QuorCLError& e) {
        return byKind ? answerOpenCLError(e) : kRuntimeError;
    } catch (const QuorCLPrintedRuntimeError& e) {
        if (byKind) NoticeLine(e.what());
        return kRuntimeError;
    } catch (const QuorCLSilentRuntimeError&) {
        return kRuntimeError;
    } catch (const QuorCLLibraryFailure& e) {
        NoticeLibraryFailure(e);
        return kRuntimeError;
    } catch (...) {
        return kRuntimeError;
    }
}
