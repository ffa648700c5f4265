// The built module file itself, a shared object: its one export and the
// resources it carries for the host in its ELF section.
#include <gtest/gtest.h>
#include <quorhost/Resources.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ElfDynamicSymbols.h"
#include "HostTestSupport.h"
#include "ModuleResourceBytes.h"

using namespace hosttest;

namespace {

Bytes Le32(uint32_t v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

// One entry of the resource section: type, ID 1100, size, data.
Bytes Entry(const char* type, const Bytes& data) {
    Bytes entry = Text(type);
    Append(entry, Le32(1100));
    Append(entry, Le32(static_cast<uint32_t>(data.size())));
    Append(entry, data);
    return entry;
}

}  // namespace

TEST(ElfModuleFile, exportsZEBMainAlone) {
    EXPECT_EQ(DefinedDynamicSymbols(QUORCL_MODULE_PATH), std::vector<std::string>{"ZEBMain"});
}

TEST(ElfModuleFile, carriesTheThreeResourcesByteForByte) {
    ASSERT_EQ(kZEBI.size(), kZEBIBytes);
    ASSERT_EQ(kZEBC.size(), kZEBCBytes);
    ASSERT_EQ(kSTR.size(), kSTRBytes);
    Bytes expected = Entry("ZEBI", kZEBI);
    Append(expected, Entry("ZEBC", kZEBC));
    Append(expected, Entry("STR#", kSTR));
    Append(expected, {0, 0, 0, 0});

    std::string error;
    const auto section = quorhost::readElfSection(QUORCL_MODULE_PATH, ".quor_resources", &error);
    ASSERT_TRUE(section.has_value()) << error;
    EXPECT_EQ(*section, expected);
    EXPECT_TRUE(quorhost::readModuleResources(QUORCL_MODULE_PATH).problems.empty());
}
