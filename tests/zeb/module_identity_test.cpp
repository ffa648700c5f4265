// The built module against its identity, module/QuorCLIdentity.json: what it
// registers and the resources it carries are what that list says, on every
// build, so that a list, a resource or a registration changed alone fails here.
#include <gtest/gtest.h>
#include <quorhost/Host.h>
#include <quorhost/Resources.h>

#include <iterator>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "ModuleResourceBytes.h"
#include "QuorCLIdentity.h"

using namespace hosttest;

namespace {

// Writes the low byte first whatever the byte order of the build machine: 600 (0x0258) becomes 58
// 02. Bits above the lowest 16 are dropped.
void AppendLe16(Bytes& to, unsigned value) {
    Append(to, {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)});
}

// The text is followed by one zero byte, so in the lists below a further zero byte reads as an
// empty text and marks the end.
void AppendText(Bytes& to, const char* text) {
    Append(to, Text(text));
    to.push_back(0);
}

// Ten bytes in all: a 16-bit field, six zero bytes, and the minimum host version at offset 8.
Bytes ListedZEBI() {
    Bytes b;
    AppendLe16(b, identity::kModuleInfoFirstField);
    Append(b, Bytes(6, 0));
    AppendLe16(b, identity::kMinimumHostVersion);
    return b;
}

// Each entry is a zero-terminated name followed directly by its 16-bit category, with no padding
// between entries. The order is that of kOperations.
Bytes ListedZEBC() {
    Bytes b;
    for (const identity::Operation& op : identity::kOperations) {
        AppendText(b, op.name);
        AppendLe16(b, identity::kOperationCategory);
    }
    // Stands where the next name would begin and so ends the list.
    b.push_back(0);
    return b;
}

// The messages follow each other in list order without a count or lengths, so moving one in the
// list changes the expected bytes.
Bytes ListedSTR() {
    Bytes b;
    for (const char* message : identity::kMessages) AppendText(b, message);
    b.push_back(0);
    return b;
}

}  // namespace

TEST(ModuleIdentity, registersTheListedOperationsInTheirOrder) {
    quorhost::Host host;
    const quorhost::LoadReport report = LoadModule(host);
    ASSERT_TRUE(report.ok()) << Joined(report.errors);

    std::vector<std::string> listed;
    for (const identity::Operation& op : identity::kOperations) listed.push_back(op.name);
    // Comparing whole lists catches a missing or an extra operation as well as a changed order.
    EXPECT_EQ(host.operationNames(), listed);
    for (const identity::Operation& op : identity::kOperations) {
        SCOPED_TRACE(op.name);
        const quorhost::OperationInfo* registered = host.operation(op.name);
        // Has to stop the test here, since the checks below dereference the pointer.
        ASSERT_NE(registered, nullptr);
        EXPECT_EQ(registered->templateText, op.cmdTemplate);
        EXPECT_EQ(registered->numVarList, op.numVars);
        EXPECT_EQ(registered->strVarList, op.strVars);
    }
}

// A Windows host's version is the file version of its executable
// (host_version_test.cpp has a host of each); elsewhere the host is told it.
#ifndef _WIN32
TEST(ModuleIdentity, loadsFromTheListedMinimumHostVersion) {
    // The two cases sit on either side of the limit, so a module that checks for a different
    // minimum than the listed one fails one of them.
    const int minimum = identity::kMinimumHostVersion;
    const struct {
        int version;
        bool loads;
    } cases[] = {{minimum - 1, false}, {minimum, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Splits the number into its decimal digits, 620 into 6, 2, 0 and 599 into 5, 9, 9, from
        // which the module must work out the same number again.
        quorhost::Host host(HostWith(Version(static_cast<uint16_t>(c.version / 100),
                                             static_cast<uint16_t>(c.version / 10 % 10),
                                             static_cast<uint16_t>(c.version % 10))));
        const quorhost::LoadReport report = LoadModule(host);
        EXPECT_EQ(report.zebMainReturn, c.loads ? 0 : 1);
        EXPECT_EQ(report.result, c.loads ? 0 : 10001);
    }
}
#endif

TEST(ModuleIdentity, carriesTheListedResourcesByteForByte) {
    // Reads the resources from the built module's path, without loading it into a host.
    const quorhost::ModuleResources resources = quorhost::readModuleResources(QUORCL_MODULE_PATH);
    EXPECT_TRUE(resources.problems.empty()) << Joined(resources.problems);
    const struct {
        const char* type;
        Bytes bytes;
    } cases[] = {{"ZEBI", ListedZEBI()}, {"ZEBC", ListedZEBC()}, {"STR#", ListedSTR()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const quorhost::Resource* found = resources.find(c.type, identity::kResourceID);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->data, c.bytes);
    }
    // The loop finds only what is listed; this count makes an additional resource fail too.
    EXPECT_EQ(resources.entries.size(), std::size(cases));
}
