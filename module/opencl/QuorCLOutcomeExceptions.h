// The exception types that carry the outcomes work below an operation's
// boundary decides, each outcome a type of its own, thrown where the outcome
// is decided. An OpenCL status travels as QuorCLError (QuorCLError.h).
// RunOperation (operations/QuorCLOperationBoundary.h) is the one place that
// turns each into the operation's result.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "opencl/QuorCLError.h"

// A host result code, returned by the operation as it is; nothing is printed.
class QuorCLHostResult : public std::exception {
public:
    explicit QuorCLHostResult(int code) : code(code) {}
    const char* what() const noexcept override { return "host result code"; }

    int code;
};

// A runtime error with a line for the user: the line is printed and the
// operation fails as a runtime error.
class QuorCLPrintedRuntimeError : public std::exception {
public:
    explicit QuorCLPrintedRuntimeError(std::string line) : line(std::move(line)) {}
    const char* what() const noexcept override { return line.c_str(); }

private:
    std::string line;
};

// A runtime error the operation reports by its result alone: nothing is
// printed. The reason is for whoever debugs the module.
class QuorCLSilentRuntimeError : public std::exception {
public:
    explicit QuorCLSilentRuntimeError(const char* reason) : reason(reason) {}
    const char* what() const noexcept override { return reason; }

private:
    const char* reason;
};

// An OpenCL status and the line that explains it in the user's terms (which
// wave, which argument, which limit), decided where the check that found it
// is made. The operation answers the status as it answers a QuorCLError and
// prints the explanation after the status's own line, as that line is.
class QuorCLExplainedError : public std::exception {
public:
    QuorCLExplainedError(cl_int status, std::string explanation)
        : error{status}, explanation(std::move(explanation)) {}
    const char* what() const noexcept override { return explanation.c_str(); }

    QuorCLError error;
    std::string explanation;
};

// A runtime error explained by a line, which a quiet operation (/Z) does not
// print: the operation fails as a runtime error either way.
class QuorCLExplainedRuntimeError : public std::exception {
public:
    explicit QuorCLExplainedRuntimeError(std::string explanation)
        : explanation(std::move(explanation)) {}
    const char* what() const noexcept override { return explanation.c_str(); }

    std::string explanation;
};

// A C++ exception that came out of an OpenCL library, which OpenCL's C
// interface never allows: the driver failed in a way it has no status for.
// The call is the name of the OpenCL function that threw.
class QuorCLLibraryFailure : public std::exception {
public:
    explicit QuorCLLibraryFailure(const char* call) : call(call) {}
    const char* what() const noexcept override { return call; }

    const char* call;
};
