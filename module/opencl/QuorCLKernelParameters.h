// A kernel's parameter declarations as the driver tells them, for messages:
// how many parameters it has (CL_KERNEL_NUM_ARGS) and, where the driver
// answers clGetKernelArgInfo, each one's address qualifier, type name and
// name. Not every driver answers: PoCL only for a program built with
// -cl-kernel-arg-info, Intel's runtime and Oclgrind for programs built from
// source, none for a program from a binary. Nothing here throws or fails a
// run: a refusal, an exception out of the driver or an odd answer (an empty,
// overlong or unprintable text, an unknown qualifier) leaves that fact
// "not known".
//
//   const QuorCLKernelParameters parameters = QueryKernelParameters(kernel);
//   if (parameters.countKnown) line += std::to_string(parameters.count);
//   line += ParameterDeclaration(parameters.parameter(index));  // may be ""
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "opencl/OpenCL.h"

enum class QuorCLAddressQualifier { kNotKnown, kGlobal, kConstant, kLocal, kPrivate };

// The qualifier of a CL_KERNEL_ARG_ADDRESS_QUALIFIER answer; kNotKnown for
// any value OpenCL does not define.
QuorCLAddressQualifier AddressQualifierOfAnswer(cl_kernel_arg_address_qualifier answer);
// "__global", "__constant", "__local"; "" for __private and kNotKnown, which
// a declaration shows without a qualifier.
std::string_view AddressQualifierKeyword(QuorCLAddressQualifier address);

// The longest type name or parameter name taken from the driver; a longer
// answer is "not known".
constexpr std::size_t kLongestParameterText = 1024;

// One parameter; each fact is empty or kNotKnown where the driver did not
// tell it.
struct QuorCLKernelParameter {
    QuorCLAddressQualifier address = QuorCLAddressQualifier::kNotKnown;
    std::string typeName;  // as the driver spells it: "float*", "float4*", "int"
    std::string name;      // "alpha"

    bool typeKnown() const { return !typeName.empty(); }
};

// The most parameters whose facts are asked for; a kernel of more (or a
// driver that answers a wild count) has its count told and no facts.
constexpr cl_uint kMostQueriedParameters = 256;

struct QuorCLKernelParameters {
    bool countKnown = false;
    cl_uint count = 0;
    // One per parameter when the count is known and within
    // kMostQueriedParameters (each one's facts known or not), else empty.
    std::vector<QuorCLKernelParameter> parameters;

    // Parameter `index`, all "not known" past those above.
    const QuorCLKernelParameter& parameter(std::size_t index) const;
};

// CL_KERNEL_NUM_ARGS and every parameter's facts. A kernel of many
// parameters costs up to three small queries a parameter; a driver that
// refuses argument information is asked once and no further.
QuorCLKernelParameters QueryKernelParameters(const cl::Kernel& kernel);
// The facts of one parameter; all "not known" where the index is past the
// kernel's parameters or the driver does not answer.
QuorCLKernelParameter QueryKernelParameter(const cl::Kernel& kernel, cl_uint index);

// The parameter as its kernel declares it: "__global float* alpha",
// "float beta", "__local float* gamma" (the qualifier left out where it is
// not known, the name where it is not told: "__global float*"). "" where the
// type name is not known.
std::string ParameterDeclaration(const QuorCLKernelParameter& parameter);
