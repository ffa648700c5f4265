#include "opencl/QuorCLKernelParameters.h"

#include <algorithm>
#include <optional>

#include "opencl/QuorCLInfoQuery.h"
#include "opencl/QuorCLLibraryCall.h"
#include "opencl/QuorCLText.h"

namespace {

// The driver's answers are read for messages only: whatever goes wrong in
// asking leaves the fact not known.
template <typename Query>
bool Asked(Query&& query) noexcept {
    try {
        return CallOpenCL("clGetKernelArgInfo", query) == CL_SUCCESS;
    } catch (...) {
        return false;
    }
}

bool IsPrintable(std::string_view text) {
    for (const char c : text)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

// A text answer: asked for its size first, refused when empty, overlong or
// unprintable; cut at its first zero byte. Asked by hand, not by QueryInfo,
// so that an overlong answer is refused before its bytes are read.
std::string ArgumentText(const cl::Kernel& kernel, cl_uint index, cl_kernel_arg_info param) {
    std::size_t size = 0;
    if (!Asked([&] { return clGetKernelArgInfo(kernel(), index, param, 0, nullptr, &size); }))
        return {};
    if (size < 2 || size > kLongestParameterText + 1) return {};
    std::string text(size, '\0');
    std::size_t written = 0;
    if (!Asked([&] {
            return clGetKernelArgInfo(kernel(), index, param, text.size(), text.data(), &written);
        }))
        return {};
    text.resize(std::min(written, text.size()));
    text.resize(UpToFirstZeroByte(text).size());
    if (text.empty() || !IsPrintable(text)) return {};
    return text;
}

// The address qualifier, or nothing where the driver refuses to tell it; a
// driver that refuses it refuses the other facts too.
std::optional<QuorCLAddressQualifier> AddressQualifier(const cl::Kernel& kernel, cl_uint index) {
    cl_int status = CL_SUCCESS;
    cl_kernel_arg_address_qualifier answer = 0;
    try {
        answer = QueryInfo<CL_KERNEL_ARG_ADDRESS_QUALIFIER>(kernel, index, &status);
    } catch (...) {
        return std::nullopt;
    }
    if (status != CL_SUCCESS) return std::nullopt;
    return AddressQualifierOfAnswer(answer);
}

QuorCLKernelParameter ParameterFacts(const cl::Kernel& kernel, cl_uint index,
                                     QuorCLAddressQualifier address) {
    QuorCLKernelParameter parameter;
    parameter.address = address;
    parameter.typeName = ArgumentText(kernel, index, CL_KERNEL_ARG_TYPE_NAME);
    parameter.name = ArgumentText(kernel, index, CL_KERNEL_ARG_NAME);
    return parameter;
}

std::optional<cl_uint> ParameterCount(const cl::Kernel& kernel) {
    cl_int status = CL_SUCCESS;
    cl_uint count = 0;
    try {
        count = QueryInfo<CL_KERNEL_NUM_ARGS>(kernel, &status);
    } catch (...) {
        return std::nullopt;
    }
    if (status != CL_SUCCESS) return std::nullopt;
    return count;
}

}  // namespace

QuorCLAddressQualifier AddressQualifierOfAnswer(cl_kernel_arg_address_qualifier answer) {
    switch (answer) {
        case CL_KERNEL_ARG_ADDRESS_GLOBAL: return QuorCLAddressQualifier::kGlobal;
        case CL_KERNEL_ARG_ADDRESS_CONSTANT: return QuorCLAddressQualifier::kConstant;
        case CL_KERNEL_ARG_ADDRESS_LOCAL: return QuorCLAddressQualifier::kLocal;
        case CL_KERNEL_ARG_ADDRESS_PRIVATE: return QuorCLAddressQualifier::kPrivate;
        default: return QuorCLAddressQualifier::kNotKnown;
    }
}

std::string_view AddressQualifierKeyword(QuorCLAddressQualifier address) {
    switch (address) {
        case QuorCLAddressQualifier::kGlobal: return "__global";
        case QuorCLAddressQualifier::kConstant: return "__constant";
        case QuorCLAddressQualifier::kLocal: return "__local";
        default: return "";
    }
}

const QuorCLKernelParameter& QuorCLKernelParameters::parameter(std::size_t index) const {
    static const QuorCLKernelParameter notKnown;
    return index < parameters.size() ? parameters[index] : notKnown;
}

QuorCLKernelParameters QueryKernelParameters(const cl::Kernel& kernel) {
    QuorCLKernelParameters known;
    const std::optional<cl_uint> count = ParameterCount(kernel);
    if (!count) return known;
    known.countKnown = true;
    known.count = *count;
    if (known.count > kMostQueriedParameters) return known;
    known.parameters.resize(known.count);
    for (cl_uint i = 0; i < known.count; ++i) {
        const std::optional<QuorCLAddressQualifier> address = AddressQualifier(kernel, i);
        if (!address) break;
        known.parameters[i] = ParameterFacts(kernel, i, *address);
    }
    return known;
}

QuorCLKernelParameter QueryKernelParameter(const cl::Kernel& kernel, cl_uint index) {
    const std::optional<cl_uint> count = ParameterCount(kernel);
    if (!count || index >= *count) return {};
    const std::optional<QuorCLAddressQualifier> address = AddressQualifier(kernel, index);
    if (!address) return {};
    return ParameterFacts(kernel, index, *address);
}

std::string ParameterDeclaration(const QuorCLKernelParameter& parameter) {
    if (!parameter.typeKnown()) return {};
    std::string declaration(AddressQualifierKeyword(parameter.address));
    if (!declaration.empty()) declaration += ' ';
    declaration += parameter.typeName;
    if (!parameter.name.empty()) declaration += ' ' + parameter.name;
    return declaration;
}
