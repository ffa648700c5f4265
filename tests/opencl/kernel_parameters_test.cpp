// The query of a kernel's parameter declarations on its own: what PoCL tells
// of a program built with argument information, and every refusal or odd
// answer of the driver (through the layer) leaving a fact "not known"
// without an exception.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opencl/QuorCLKernelParameters.h"
#include "support/TwoDeviceModuleTest.h"

namespace {

const char kDeclaredSource[] =
    "kernel void k(global float* alpha, float beta, local float* gamma,\n"
    "              constant int4* delta, global const uchar* restrict epsilon) {\n"
    "    alpha[0] = beta + gamma[0] + (float)delta[0].x + (float)epsilon[0];\n"
    "}\n";

// The kernel k of kDeclaredSource, built on PoCL's first device with the
// given options; the program and context live as long as the fixture.
class KernelParameterQuery : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<cl_device_id> devices = PoclDevices();
        ASSERT_FALSE(devices.empty());
        device = cl::Device(devices[0], true);
        context = cl::Context(device);
        cltest::reset();
    }
    void TearDown() override { cltest::reset(); }

    cl::Kernel build(const char* options) {
        program = cl::Program(context, kDeclaredSource);
        EXPECT_EQ(program.build({device}, options), CL_SUCCESS);
        return cl::Kernel(program, "k");
    }

    cl::Device device;
    cl::Context context;
    cl::Program program;
};

TEST_F(KernelParameterQuery, aProgramBuiltWithArgumentInformationTellsEveryDeclaration) {
    const QuorCLKernelParameters known = QueryKernelParameters(build("-cl-kernel-arg-info"));

    ASSERT_TRUE(known.countKnown);
    EXPECT_EQ(known.count, 5u);
    ASSERT_EQ(known.parameters.size(), 5u);
    const std::vector<std::string> declarations = {
        "__global float* alpha", "float beta", "__local float* gamma", "__constant int4* delta",
        "__global uchar* epsilon"};
    for (std::size_t i = 0; i < declarations.size(); ++i)
        EXPECT_EQ(ParameterDeclaration(known.parameter(i)), declarations[i]) << "parameter " << i;
    EXPECT_EQ(known.parameter(1).address, QuorCLAddressQualifier::kPrivate);
    EXPECT_EQ(ParameterDeclaration(known.parameter(5)), "");

    const cl::Kernel kernel = build("-cl-kernel-arg-info");
    EXPECT_EQ(ParameterDeclaration(QueryKernelParameter(kernel, 2)), "__local float* gamma");
    EXPECT_EQ(ParameterDeclaration(QueryKernelParameter(kernel, 5)), "");
}

// A driver may or may not answer for a program built without the option
// (PoCL does not, Intel's runtime and Oclgrind do): the count is told either
// way, and a declaration is right or not known.
TEST_F(KernelParameterQuery, aProgramBuiltWithoutTheOptionTellsItsCountAndNoWrongDeclaration) {
    const QuorCLKernelParameters known = QueryKernelParameters(build(""));

    ASSERT_TRUE(known.countKnown);
    EXPECT_EQ(known.count, 5u);
    const std::string first = ParameterDeclaration(known.parameter(0));
    EXPECT_TRUE(first.empty() || first == "__global float* alpha") << first;
}

// Each way the driver can refuse or answer oddly, and the facts it leaves.
struct OddAnswer {
    const char* name;
    void (*answer)();
    bool countKnown;
    // Of parameter 0 among all, and asked alone (nullptr: a name of
    // kLongestParameterText characters).
    const char* firstDeclaration;
    const char* aloneDeclaration;
};

void RefuseArgumentInformation() {
    for (const cl_uint param : {CL_KERNEL_ARG_ADDRESS_QUALIFIER, CL_KERNEL_ARG_TYPE_NAME,
                                CL_KERNEL_ARG_NAME})
        cltest::failInfo("clGetKernelArgInfo", nullptr, param, CL_KERNEL_ARG_INFO_NOT_AVAILABLE);
}
void TypeName(const std::string& text) {
    cltest::overrideInfo("clGetKernelArgInfo", nullptr, CL_KERNEL_ARG_TYPE_NAME,
                         cltest::bytesOf(text));
}

const OddAnswer kOddAnswers[] = {
    {"argumentInformationRefused", RefuseArgumentInformation, true, "", ""},
    {"everyArgumentQueryFails",
     [] { cltest::failCallsFrom("clGetKernelArgInfo", 1, CL_INVALID_KERNEL); }, true, "", ""},
    {"theDriverThrows", [] { cltest::throwFromCall("clGetKernelArgInfo", 1); }, true, "", ""},
    {"theCountRefused",
     [] { cltest::failInfo("clGetKernelInfo", nullptr, CL_KERNEL_NUM_ARGS, CL_INVALID_KERNEL); },
     false, "", ""},
    {"aWildCount",
     [] {
         cltest::overrideInfo("clGetKernelInfo", nullptr, CL_KERNEL_NUM_ARGS,
                              cltest::bytesOf(cl_uint{0xfffffff0u}));
     },
     true, "", "__global float* alpha"},
    {"theNameRefused",
     [] { cltest::failInfo("clGetKernelArgInfo", nullptr, CL_KERNEL_ARG_NAME, CL_INVALID_VALUE); },
     true, "__global float*", "__global float*"},
    {"anUnknownQualifier",
     [] {
         cltest::overrideInfo("clGetKernelArgInfo", nullptr, CL_KERNEL_ARG_ADDRESS_QUALIFIER,
                              cltest::bytesOf(cl_kernel_arg_address_qualifier{0x7777}));
     },
     true, "float* alpha", "float* alpha"},
    {"anEmptyTypeName", [] { TypeName(""); }, true, "", ""},
    {"aTypeNameOfTenThousandCharacters", [] { TypeName(std::string(10000, 'f')); }, true, "", ""},
    {"aTypeNameAtTheLongestTaken",
     [] { TypeName(std::string(kLongestParameterText, 'f')); }, true, nullptr, nullptr},
    {"anUnprintableTypeName", [] { TypeName("float\n*"); }, true, "", ""},
    {"aTypeNameWithoutItsZero",
     [] {
         cltest::overrideInfo("clGetKernelArgInfo", nullptr, CL_KERNEL_ARG_TYPE_NAME,
                              {'i', 'n', 't', '2'});
     },
     true, "__global int2 alpha", "__global int2 alpha"},
};

class KernelParameterOddAnswers : public KernelParameterQuery,
                                  public ::testing::WithParamInterface<OddAnswer> {};

TEST_P(KernelParameterOddAnswers, leaveTheFactNotKnownWithoutAnException) {
    const OddAnswer& odd = GetParam();
    const cl::Kernel kernel = build("-cl-kernel-arg-info");
    odd.answer();

    QuorCLKernelParameters known;
    ASSERT_NO_THROW(known = QueryKernelParameters(kernel));
    EXPECT_EQ(known.countKnown, odd.countKnown);
    const auto declaration = [](const char* text) {
        return text != nullptr ? std::string(text)
                               : "__global " + std::string(kLongestParameterText, 'f') + " alpha";
    };
    EXPECT_EQ(ParameterDeclaration(known.parameter(0)), declaration(odd.firstDeclaration));
    EXPECT_EQ(ParameterDeclaration(known.parameter(1000)), "");

    cltest::reset();
    odd.answer();
    QuorCLKernelParameter one;
    ASSERT_NO_THROW(one = QueryKernelParameter(kernel, 0));
    EXPECT_EQ(ParameterDeclaration(one), declaration(odd.aloneDeclaration));
}

INSTANTIATE_TEST_SUITE_P(Driver, KernelParameterOddAnswers, ::testing::ValuesIn(kOddAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// A driver that refuses argument information is asked once for it, not for
// every parameter.
TEST_F(KernelParameterQuery, aRefusingDriverIsAskedOnce) {
    const cl::Kernel kernel = build("-cl-kernel-arg-info");
    RefuseArgumentInformation();

    QueryKernelParameters(kernel);

    EXPECT_EQ(cltest::callCount("clGetKernelArgInfo"), 1u);
    EXPECT_EQ(cltest::callCount("clGetKernelInfo"), 1u);
}

}  // namespace
