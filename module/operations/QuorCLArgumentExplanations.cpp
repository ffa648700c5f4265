#include "operations/QuorCLArgumentExplanations.h"

#include <limits>
#include <optional>

#include "zeb/ZEBTypeCodes.h"
#include "zeb/ZEBWaveTypes.h"
#include "opencl/QuorCLDeclaredType.h"
#include "opencl/QuorCLKernelParameters.h"
#include "operations/QuorCLExplanations.h"
#include "operations/QuorCLMemoryFlags.h"

namespace {

// A declaration a line quotes: the driver's own text, bounded.
constexpr std::size_t kMostDeclarationCharacters = 2 * kMostQuotedCharacters;

std::string PassedAs(const QuorCLPassedArgument& a) {
    switch (a.passedAs) {
        case QuorCLPassedAs::kBuffer: return "a buffer";
        case QuorCLPassedAs::kValue: return "a value of " + Counted(a.bytes, "byte");
        case QuorCLPassedAs::kLocalMemory: return "local memory of " + Counted(a.bytes, "byte");
    }
    return {};
}

std::string KernelHas(const std::string& kernelName, cl_uint count) {
    return "the kernel " + Quoted(kernelName) + " has " + Counted(count, "parameter");
}

// The wave a by-value parameter of a known type takes: its bytes, and the
// wave of that many points of a wave type of the scalar's kind and size.
std::string ValueSizeAdvice(const QuorCLKernelParameter& parameter, const QuorCLPassedArgument& a) {
    const std::optional<QuorCLDeclaredType> type = DeclaredTypeOf(parameter.typeName);
    if (!type || type->pointer) return "give it a wave of that type's size";
    // A 3-element vector takes the room of 4.
    const unsigned points = type->vectorWidth == 3 ? 4 : type->vectorWidth;
    const std::size_t bytes = type->scalarBytes * points;
    if (bytes == a.bytes) return {};
    std::string advice = "it takes " + Counted(bytes, "byte") + ", the wave gives " +
                         std::to_string(a.bytes);
    int waveType = 0;
    if (type->kind == QuorCLScalarKind::kFloatingPoint)
        waveType = type->scalarBytes == 4 ? kFloat32Type : type->scalarBytes == 8 ? kFloat64Type : 0;
    else
        waveType = type->scalarBytes == 1   ? kInt8Type
                   : type->scalarBytes == 2 ? kInt16Type
                   : type->scalarBytes == 4 ? kInt32Type
                                            : 0;
    if (waveType == 0) return advice;
    return advice + ": give it " + Counted(points, "point") + " of a " + WaveTypeName(waveType) +
           " wave";
}

// What the word should be, from the parameter's declaration; "" where the
// declaration and the way it was passed give no advice.
std::string Advice(const QuorCLKernelParameter& parameter, const QuorCLPassedArgument& a) {
    switch (parameter.address) {
        case QuorCLAddressQualifier::kLocal:
            if (a.passedAs != QuorCLPassedAs::kLocalMemory)
                return "give its wave the word 0x10 and the size in bytes as its one point";
            return {};
        case QuorCLAddressQualifier::kGlobal:
        case QuorCLAddressQualifier::kConstant:
            if (a.passedAs != QuorCLPassedAs::kBuffer)
                return "give its wave a buffer's word, without 0x10 and 0x20";
            return {};
        case QuorCLAddressQualifier::kPrivate:
            if (a.passedAs == QuorCLPassedAs::kBuffer) return "give its wave the word 0x20";
            if (a.passedAs == QuorCLPassedAs::kValue) return ValueSizeAdvice(parameter, a);
            return "give its wave the word 0x20, without 0x10";
        case QuorCLAddressQualifier::kNotKnown: return {};
    }
    return {};
}

// What the driver's code says of the argument, where no declaration tells more.
std::string WithoutDeclaration(cl_int status) {
    switch (status) {
        case CL_INVALID_ARG_SIZE:
            return "its size is not the parameter's (a by-value parameter takes the word 0x20 "
                   "and a wave of its size)";
        case CL_INVALID_ARG_VALUE:
            return "the driver refused its value (a __local parameter takes the word 0x10 and "
                   "its size in bytes)";
        case CL_INVALID_MEM_OBJECT:
            return "the driver refused it as a buffer (a by-value parameter takes the word 0x20)";
        default: return "the driver refused it";
    }
}

}  // namespace

std::string ArgumentRefusedLine(const cl::Kernel& kernel, const std::string& kernelName,
                                const QuorCLPassedArgument& a, cl_int status) {
    std::string line = DescribeArgument(a.position, a.wave, a.word) + ", passed as " + PassedAs(a);
    if (a.passedAs == QuorCLPassedAs::kLocalMemory && a.bytes == 0)
        return line + ": local memory takes at least 1 byte";
    const QuorCLKernelParameters parameters = QueryKernelParameters(kernel);
    if (parameters.countKnown && a.position >= parameters.count)
        return line + ": " + KernelHas(kernelName, parameters.count) +
               ": give one wave per parameter";
    if (status == CL_INVALID_ARG_INDEX)
        return line + ": the kernel " + Quoted(kernelName) + " has no parameter " +
               std::to_string(a.position);
    const QuorCLKernelParameter& parameter = parameters.parameter(a.position);
    const std::string declaration = ParameterDeclaration(parameter);
    if (declaration.empty()) return line + ": " + WithoutDeclaration(status);
    line += ": the kernel's parameter " + std::to_string(a.position) + " is `" +
            Bounded(declaration, kMostDeclarationCharacters) + "`";
    const std::string advice = Advice(parameter, a);
    return advice.empty() ? line : line + ": " + advice;
}

std::string TwoAccessBitsLine(std::size_t position, waveHndl wave, int word) {
    const struct {
        int bit;
        const char* name;
    } bits[] = {{kMemReadWrite, "read-write 0x01"},
                {kMemWriteOnly, "write-only 0x02"},
                {kMemReadOnly, "read-only 0x04"}};
    std::string held;
    for (const auto& b : bits)
        if (word & b.bit) held += (held.empty() ? "" : " and ") + std::string(b.name);
    return DescribeArgument(position, wave, word) + ": its word has " + held +
           ": a buffer takes at most one access bit";
}

std::string LocalArgumentsBeyondTheDeviceLine(const std::vector<QuorCLPassedArgument>& locals,
                                              cl_ulong total, cl_ulong deviceBytes) {
    const std::string device = "; the device has " + Counted(deviceBytes, "byte") + " of local memory";
    if (locals.size() == 1) {
        const QuorCLPassedArgument& a = locals.front();
        return DescribeArgument(a.position, a.wave, a.word) + " asks " + Counted(a.bytes, "byte") +
               " of local memory" + device;
    }
    std::string asked;
    for (const QuorCLPassedArgument& a : locals) {
        const std::string name = QuotedWaveName(a.wave);
        asked += (asked.empty() ? "" : "; ") + std::string("argument ") +
                 std::to_string(a.position) + (name.empty() ? "" : ", " + name) + ": " +
                 Counted(a.bytes, "byte");
    }
    const bool saturated = total == std::numeric_limits<cl_ulong>::max();
    return "The local-memory arguments ask " + std::string(saturated ? "more than " : "") +
           Counted(total, "byte") + " together (" + asked + ")" + device;
}

std::string KernelLocalMemoryBeyondTheDeviceLine(cl_ulong kernelBytes, cl_ulong deviceBytes) {
    return "The kernel uses " + Counted(kernelBytes, "byte") +
           " of local memory, its own arrays and its local-memory arguments together; the "
           "device has " +
           Counted(deviceBytes, "byte");
}

std::string ParameterCountLine(const cl::Kernel& kernel, const std::string& kernelName,
                               std::size_t waves) {
    const QuorCLKernelParameters parameters = QueryKernelParameters(kernel);
    if (!parameters.countKnown) return {};
    std::string line = "T" + KernelHas(kernelName, parameters.count).substr(1) + " and " +
                       Counted(waves, "wave") + (waves == 1 ? " was" : " were") + " given";
    return parameters.count != waves ? line + ": give one wave per parameter" : line;
}
