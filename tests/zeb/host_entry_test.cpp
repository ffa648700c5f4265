// ZEBMain and ZEBEntry as the host sees them: what gets registered, when
// loading is refused, and how messages are answered.
#include <gtest/gtest.h>
#include <quorhost/Host.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "ModuleResourceBytes.h"
#include "QuorCLIdentity.h"

using namespace hosttest;

namespace {

// Each operation's template, output variables and record size as the
// identity file gives them; its name is its template's first word.
const auto& kExpectedOperations = identity::kOperations;

constexpr int kThreadSafeOperationOption = 2;

}  // namespace

// Which host versions load the module at all: host_version_test.cpp.
TEST(Entry, registersTheThreeOperationsExactly) {
    quorhost::Host host;
    const quorhost::LoadReport report = LoadModule(host);
    ASSERT_TRUE(report.opened) << Joined(report.errors);
    EXPECT_EQ(report.zebMainReturn, 0);
    EXPECT_EQ(report.result, 0);
    EXPECT_TRUE(report.errors.empty()) << Joined(report.errors);
    // The host compares the module's operation list resource with what was registered.
    EXPECT_TRUE(report.warnings.empty()) << Joined(report.warnings);

    EXPECT_EQ(host.operationNames(), kOperationNames);
    ASSERT_EQ(std::size(kExpectedOperations), kOperationNames.size());
    for (std::size_t i = 0; i < kOperationNames.size(); ++i) {
        const identity::Operation& expected = kExpectedOperations[i];
        const std::string& name = kOperationNames[i];
        SCOPED_TRACE(name);
        EXPECT_EQ(std::string(expected.cmdTemplate).substr(0, name.size() + 1), name + " ");
        const quorhost::OperationInfo* op = host.operation(name);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->templateText, expected.cmdTemplate);
        EXPECT_EQ(op->numVarList, expected.numVars);
        EXPECT_EQ(op->strVarList, expected.strVars);
        const int size = static_cast<int>(expected.recordBytes);
        EXPECT_EQ(op->recordSize, size);
        // What the host laid out from the template, independently of the module.
        EXPECT_EQ(op->layout.size(), static_cast<std::size_t>(size));
        EXPECT_EQ(op->options, kThreadSafeOperationOption);
        EXPECT_NE(op->execute, nullptr);
    }
    EXPECT_TRUE(host.protocolFaults().empty()) << Joined(host.protocolFaults());
}

TEST(Entry, refusedSecondRegistrationStopsTheRest) {
    constexpr int kRefusal = 4321;
    quorhost::Host host;
    host.failCallback(quorhost::abi::cb::kRegisterOperation, kRefusal, 2);
    const quorhost::LoadReport report = LoadModule(host);
    ASSERT_TRUE(report.opened) << Joined(report.errors);
    EXPECT_EQ(report.zebMainReturn, 1);
    EXPECT_EQ(report.result, kRefusal);
    // The first registration stays; the third is never asked for.
    EXPECT_EQ(host.operationNames(), std::vector<std::string>{"QuorCL"});
    const auto registrations = CallbacksNumbered(host, quorhost::abi::cb::kRegisterOperation);
    ASSERT_EQ(registrations.size(), 2u);
    const char* secondTemplate = reinterpret_cast<const char*>(registrations[1].items.at(0));
    EXPECT_EQ(std::strncmp(secondTemplate, "QuorCLCompile ", 14), 0) << secondTemplate;
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        const quorhost::LoadReport report = LoadModule(host);
        ASSERT_TRUE(report.ok()) << Joined(report.errors);
        host.clearCallbackLog();
    }
    quorhost::Host host;
};

// The host leaves its own marker in the result field while a message is
// delivered, so 0 is the module's answer.
TEST_F(Messages, everyMessageIsAnsweredWithZeroAndSendsNothing) {
    for (int message : {12, 12, 0, 13}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(host.sendMessage(message), 0);
    }
    EXPECT_TRUE(host.callbackLog().empty());
    EXPECT_TRUE(host.protocolFaults().empty()) << Joined(host.protocolFaults());
}
