// The built module file itself: its one export and the resources it carries
// for the host.
#include <gtest/gtest.h>
#include <quorhost/Resources.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ElfDynamicSymbols.h"
#include "HostTestSupport.h"

using namespace hosttest;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Writes the lowest byte first whatever the byte order of the machine: 1100 is 0x44C and becomes
// 4C 04 00 00.
Bytes Le32(uint32_t v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

// One entry of the resource section: type, ID 1100, size, data.
Bytes Entry(const char* type, const Bytes& data) {
    Bytes entry = Text(type);
    Append(entry, Le32(1100));
    // The size covers the data alone, without the 12 bytes of type, ID and size in front of it.
    Append(entry, Le32(static_cast<uint32_t>(data.size())));
    Append(entry, data);
    return entry;
}

const Bytes kZEBI = {0x04, 0x00, 0, 0, 0, 0, 0, 0, 0x58, 0x02};

// Text adds no terminator, so the bytes after each name are spelled out: 6 + 13 + 10 letters,
// three times 3 bytes and the closing zero make 39.
const Bytes kZEBC = [] {
    Bytes b;
    for (const char* name : {"QuorCL", "QuorCLCompile", "QuorCLInfo"}) {
        Append(b, Text(name));
        Append(b, {0x00, 0x62, 0x80});
    }
    b.push_back(0x00);
    return b;
}();

// Each string ends with a zero and one more zero closes the list: 39 + 51 + 1 = 91 bytes.
const Bytes kSTR = [] {
    Bytes b = Text("QuorCL requires Quor Pro 6.0 or later.");
    b.push_back(0);
    Append(b, Text("OpenCL returned an error (see command line output)"));
    b.push_back(0);
    b.push_back(0);
    return b;
}();

}  // namespace

TEST(ModuleFile, exportsZEBMainAlone) {
    EXPECT_EQ(DefinedDynamicSymbols(QUORCL_MODULE_PATH), std::vector<std::string>{"ZEBMain"});
}

TEST(ModuleFile, carriesTheThreeResourcesByteForByte) {
    // Checking the lengths first makes a slip in these tables show up here, not as a mismatch of
    // the whole section.
    ASSERT_EQ(kZEBI.size(), 10u);
    ASSERT_EQ(kZEBC.size(), 39u);
    ASSERT_EQ(kSTR.size(), 91u);
    Bytes expected = Entry("ZEBI", kZEBI);
    Append(expected, Entry("ZEBC", kZEBC));
    Append(expected, Entry("STR#", kSTR));
    // Four zero bytes follow the last entry, so the section is 22 + 51 + 103 + 4 = 180 bytes long.
    Append(expected, {0, 0, 0, 0});

    std::string error;
    const auto section = quorhost::readElfSection(QUORCL_MODULE_PATH, ".quor_resources", &error);
    ASSERT_TRUE(section.has_value()) << error;
    EXPECT_EQ(*section, expected);
    EXPECT_TRUE(quorhost::readModuleResources(QUORCL_MODULE_PATH).problems.empty());
}
