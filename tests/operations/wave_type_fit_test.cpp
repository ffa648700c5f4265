// The judgement of a wave's type against its parameter's declaration, as a
// table: the wave's type code and memory-flag word, the parameter's address
// qualifier and type name as a driver answers them, and whether the wave is
// named. Only a clear mismatch is; an unknown type name never is.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "opencl/QuorCLDeclaredType.h"
#include "opencl/QuorCLKernelParameters.h"
#include "operations/QuorCLMemoryFlags.h"
#include "operations/QuorCLWaveTypeFit.h"
#include "quorhost/Abi.h"

namespace {

namespace wt = quorhost::abi::type;
using Address = QuorCLAddressQualifier;

constexpr Address kGlobal = Address::kGlobal;
constexpr Address kConstant = Address::kConstant;
constexpr Address kLocal = Address::kLocal;
constexpr Address kPrivate = Address::kPrivate;
constexpr Address kNotKnown = Address::kNotKnown;

struct FitCase {
    int waveType;
    int word;
    Address address;
    const char* typeName;
    bool named;
};

std::ostream& operator<<(std::ostream& out, const FitCase& c) {
    return out << "wave type 0x" << std::hex << c.waveType << ", word 0x" << c.word << std::dec
               << ", parameter " << static_cast<int>(c.address) << " \"" << c.typeName << "\"";
}

const FitCase kFitCases[] = {
    // The buffer on a pointer: kind and size of the scalar.
    {wt::kFloat32, 0, kGlobal, "float*", false},
    {wt::kInt32, 0, kGlobal, "float*", true},
    {wt::kFloat64, 0, kGlobal, "float*", true},
    {wt::kFloat32, 0, kGlobal, "double*", true},
    {wt::kFloat64, 0, kGlobal, "double*", false},
    {wt::kInt16, 0, kGlobal, "half*", true},
    {wt::kInt8, 0, kGlobal, "char*", false},
    {wt::kInt8, 0, kGlobal, "short*", true},
    {wt::kInt16, 0, kGlobal, "short*", false},
    {wt::kInt32, 0, kGlobal, "int*", false},
    {wt::kInt32, 0, kGlobal, "long*", true},
    {wt::kFloat32, 0, kGlobal, "int*", true},
    // Signedness alone is not named.
    {wt::kUInt32, 0, kGlobal, "int*", false},
    {wt::kInt32, 0, kGlobal, "uint*", false},
    {wt::kUInt8, 0, kGlobal, "char*", false},
    {wt::kInt8, 0, kGlobal, "uchar*", false},
    {wt::kUInt16, 0, kGlobal, "unsigned short*", false},
    {wt::kUInt32, 0, kGlobal, "unsigned int *", false},
    {wt::kUInt32, 0, kGlobal, "unsigned*", false},
    {wt::kUInt32, 0, kGlobal, "float*", true},
    // Vectors by their scalar.
    {wt::kFloat32, 0, kGlobal, "float4*", false},
    {wt::kFloat32, 0, kGlobal, "float16*", false},
    {wt::kInt32, 0, kGlobal, "float4*", true},
    {wt::kInt32, 0, kGlobal, "int3*", false},
    {wt::kUInt8, 0, kGlobal, "uchar8*", false},
    {wt::kFloat64, 0, kGlobal, "float2*", true},
    // Complex waves by their part: a two-element vector of it fits.
    {wt::kFloat32 | wt::kComplex, 0, kGlobal, "float2*", false},
    {wt::kFloat64 | wt::kComplex, 0, kGlobal, "double2*", false},
    {wt::kFloat32 | wt::kComplex, 0, kGlobal, "double*", true},
    {wt::kFloat64 | wt::kComplex, 0, kGlobal, "float2*", true},
    {wt::kInt16 | wt::kComplex, 0, kGlobal, "short2*", false},
    {wt::kInt16 | wt::kComplex, 0, kGlobal, "float2*", true},
    // __constant pointers alike, whatever the buffer's word.
    {wt::kInt32, 0x04, kConstant, "float*", true},
    {wt::kFloat32, 0x04, kConstant, "float*", false},
    {wt::kInt32, 0x02, kGlobal, "float*", true},
    {wt::kInt32, 0x08, kGlobal, "float*", true},
    {wt::kInt32, 0x44, kGlobal, "float*", true},
    // A value against the parameter's own type.
    {wt::kFloat32, 0x20, kPrivate, "float", false},
    {wt::kInt32, 0x20, kPrivate, "float", true},
    {wt::kFloat64, 0x20, kPrivate, "float", true},
    {wt::kInt32, 0x20, kPrivate, "int", false},
    {wt::kUInt32, 0x20, kPrivate, "int", false},
    {wt::kInt32, 0x20, kPrivate, "int2", false},
    {wt::kFloat32, 0x20, kPrivate, "int2", true},
    {wt::kFloat32, 0x20, kPrivate, "float4", false},
    {wt::kFloat32 | wt::kComplex, 0x20, kPrivate, "float2", false},
    {wt::kFloat64, 0x20, kPrivate, "ulong", true},
    // Not judged: local memory, a wave where its word cannot go (OpenCL
    // refuses those itself), an unknown qualifier.
    {wt::kInt32, 0x10, kLocal, "float*", false},
    {wt::kFloat64, 0x10, kLocal, "char*", false},
    {wt::kInt32, 0x20, kGlobal, "float*", false},
    {wt::kInt32, 0, kPrivate, "float", false},
    {wt::kInt32, 0, kLocal, "float*", false},
    {wt::kInt32, 0, kNotKnown, "float*", false},
    // Not judged: type names not known.
    {wt::kInt32, 0, kGlobal, "", false},
    {wt::kInt32, 0, kGlobal, "struct particle*", false},
    {wt::kInt32, 0, kGlobal, "particle_t*", false},
    {wt::kInt32, 0, kGlobal, "image2d_t", false},
    {wt::kInt32, 0x20, kPrivate, "sampler_t", false},
    {wt::kInt32, 0x20, kPrivate, "size_t", false},
    {wt::kInt32, 0, kGlobal, "float5*", false},
    {wt::kInt32, 0, kGlobal, "floatx*", false},
    {wt::kInt32, 0, kGlobal, "unsigned float*", false},
    {wt::kInt32, 0, kGlobal, "unsigned int4*", false},
    {wt::kInt32, 0, kGlobal, "float**", false},
};

TEST(WaveTypeFit, aWaveIsNamedOnlyWhereItsTypeCannotBeWhatTheParameterReads) {
    for (const FitCase& c : kFitCases) {
        const std::optional<QuorCLDeclaredType> declared = DeclaredTypeOf(c.typeName);
        EXPECT_EQ(WaveTypeMismatches(c.waveType, MemoryUseOfWord(c.word), c.address, declared),
                  c.named)
            << c;
    }
}

// What a type name says, where the table above cannot show it.
TEST(WaveTypeFit, aDeclaredTypeTellsPointerScalarAndVectorWidth) {
    const std::optional<QuorCLDeclaredType> vector = DeclaredTypeOf(" ushort16 * ");
    ASSERT_TRUE(vector.has_value());
    EXPECT_TRUE(vector->pointer);
    EXPECT_EQ(vector->kind, QuorCLScalarKind::kInteger);
    EXPECT_EQ(vector->scalarBytes, 2u);
    EXPECT_EQ(vector->vectorWidth, 16u);

    const std::optional<QuorCLDeclaredType> value = DeclaredTypeOf("double");
    ASSERT_TRUE(value.has_value());
    EXPECT_FALSE(value->pointer);
    EXPECT_EQ(value->kind, QuorCLScalarKind::kFloatingPoint);
    EXPECT_EQ(value->scalarBytes, 8u);
    EXPECT_EQ(value->vectorWidth, 1u);

    EXPECT_FALSE(DeclaredTypeOf(std::string(10000, 'f') + "*").has_value());
    EXPECT_FALSE(DeclaredTypeOf("float" + std::string(10000, '4') + "*").has_value());
}

}  // namespace
