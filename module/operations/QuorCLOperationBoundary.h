// The one place where what an operation's work throws becomes the
// operation's result. The outcome exceptions (opencl/QuorCLOutcomeExceptions.h)
// are tried in one fixed order: a host result code, an OpenCL status
// (QuorCLError, or QuorCLExplainedError with its explanation), a runtime error
// with its line, one with an explanation, a silent runtime error, an OpenCL
// library that threw;
// the last clause is for what no code of the module throws (the standard
// library's own failures, such as an allocation refused).
#pragma once

#include <string>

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
// answerOpenCLError(const QuorCLError&, const std::string& explanation) gives
// the result for an OpenCL status, whose explanation is "" where the module
// has none; it is not called with kAsRuntimeError. quiet is the operation's
// /Z as it stands when the failure is answered: an explained runtime error's
// line is then not printed. An OpenCL library that threw is never silent: its
// line is printed for every operation.
template <typename Work, typename OpenCLErrorAnswer>
int RunOperation(QuorCLFailureReport report, const bool& quiet, Work&& work,
                 OpenCLErrorAnswer&& answerOpenCLError) {
    const bool byKind = report == QuorCLFailureReport::kByKind;
    try {
        return work();
    } catch (const QuorCLHostResult& result) {
        return byKind ? result.code : kRuntimeError;
    } catch (const QuorCLError& e) {
        return byKind ? answerOpenCLError(e, std::string()) : kRuntimeError;
    } catch (const QuorCLExplainedError& e) {
        return byKind ? answerOpenCLError(e.error, e.explanation) : kRuntimeError;
    } catch (const QuorCLPrintedRuntimeError& e) {
        if (byKind) NoticeLine(e.what());
        return kRuntimeError;
    } catch (const QuorCLExplainedRuntimeError& e) {
        if (byKind && !quiet) NoticeLine(e.explanation);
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
