// The module's resources: the ELF section that holds them and the entries inside.
#include <quorhost/Resources.h>

#include <gtest/gtest.h>

#include <cstring>
#ifndef _WIN32
#include "ProbeHost.h"

#include <elf.h>
#endif

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace quorhost::test {
namespace {

using Bytes = std::vector<unsigned char>;

// Builds resource sections and small ELF files byte by byte and checks what the readers make of
// them, first in memory, then from files, then from the probe module and a host that loaded it.
// Here an entry gets its header: the type filled up to four bytes, then ID and data size, lowest
// byte first, so 1100 becomes 4c 04 00 00. The other helpers join such entries, and the malformed
// cases change one aspect of an otherwise good list.
Bytes entry(const std::string& type, uint32_t id, const Bytes& data) {
    Bytes b(type.begin(), type.end());
    b.resize(4, 0);
    for (uint32_t v : {id, static_cast<uint32_t>(data.size())})
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
// Zeros inside the string are kept, provided the string was built with an explicit length.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Bytes kEnd = {0, 0, 0, 0};
const Bytes kZEBI = {4, 0, 0, 0, 0, 0, 0, 0, 0x58, 0x02};
// The length 5 is needed because a string made from a bare literal stops at the first zero. It
// covers "Op", its zero and two category bytes, and the added 0 ends the list.
const Bytes kZEBC = text(std::string("Op\0\x62\x80", 5)) + Bytes{0};
const Bytes kSTR = text(std::string("one\0two\0", 8)) + Bytes{0};
// Leaves out the end entry, so that a case can add bytes, a further entry or the end itself.
Bytes good() { return entry("ZEBI", 1100, kZEBI) + entry("ZEBC", 1100, kZEBC) + entry("STR#", 1100, kSTR); }

TEST(Resources, DecodesAWellFormedSection) {
    // Zeros after the end entry are accepted as padding. The case "bytes after the end" has a 7
    // there and is reported.
    ModuleResources m = parseResourceSection(good() + kEnd + Bytes{0, 0, 0});
    EXPECT_TRUE(m.problems.empty()) << m.problems.front();
    ASSERT_EQ(m.entries.size(), 3u);
    EXPECT_EQ(m.zebiFirstField, 4);
    EXPECT_EQ(m.zebiMinHostVersion, 600);
    ASSERT_EQ(m.operations.size(), 1u);
    EXPECT_EQ(m.operations[0].name, "Op");
    EXPECT_EQ(m.operations[0].category, 0x8062);
    EXPECT_EQ(m.errorMessages, (std::vector<std::string>{"one", "two"}));
    // The module's error codes start at 10001 for the first text. 10000 lies before the list and
    // 10003 after its two texts, so both give an empty string.
    EXPECT_EQ(m.moduleErrorText(10001), "one");
    EXPECT_EQ(m.moduleErrorText(10002), "two");
    EXPECT_EQ(m.moduleErrorText(10003), "");
    EXPECT_EQ(m.moduleErrorText(10000), "");
    EXPECT_EQ(m.moduleErrorText(185), "");
}

struct BadSection {
    const char* name;
    Bytes bytes;
    const char* problem;  // part of the expected problem text
};

const BadSection kBad[] = {
    // name, bytes, problem
    {"empty", {}, "no entry of type 0"},
    {"only the end", kEnd, "no ZEBI 1100"},
    {"no end", good(), "no entry of type 0"},
    {"header cut short", good() + Bytes{'Z', 'E', 'B', 'X', 1, 2}, "cut short"},
    {"data beyond the section", entry("ZEBI", 1100, kZEBI) + Bytes{'S', 'T', 'R', '#', 0x4c, 4, 0, 0, 50, 0, 0, 0, 1},
     "claims 50 bytes"},
    {"short ZEBI", entry("ZEBI", 1100, {4, 0, 0}) + entry("ZEBC", 1100, kZEBC) + entry("STR#", 1100, kSTR) + kEnd,
     "too short"},
    {"ZEBC without its end", entry("ZEBI", 1100, kZEBI) + entry("ZEBC", 1100, text(std::string("Op\0\x62\x80", 5))) +
                                 entry("STR#", 1100, kSTR) + kEnd,
     "ZEBC 1100 ends inside"},
    {"ZEBC without a category", entry("ZEBI", 1100, kZEBI) + entry("ZEBC", 1100, text(std::string("Op\0\x62", 4))) +
                                    entry("STR#", 1100, kSTR) + kEnd,
     "before the category word"},
    {"STR# without its end", entry("ZEBI", 1100, kZEBI) + entry("ZEBC", 1100, kZEBC) +
                                 entry("STR#", 1100, text(std::string("one\0", 4))) + kEnd,
     "STR# 1100 ends inside"},
    {"bytes after the STR# list", entry("ZEBI", 1100, kZEBI) + entry("ZEBC", 1100, kZEBC) +
                                      entry("STR#", 1100, kSTR + Bytes{'x'}) + kEnd,
     "after the end of its list"},
    {"bytes after the end", good() + kEnd + Bytes{0, 7}, "after the end of the resource list"},
    {"two entries alike", good() + entry("ZEBI", 1100, kZEBI) + kEnd, "two entries ZEBI 1100"},
    {"type that is no text", good() + entry(std::string("\x01XYZ", 4), 1, {}) + kEnd, "not text"},
    {"resource under another ID", entry("ZEBI", 1101, kZEBI) + entry("ZEBC", 1100, kZEBC) + entry("STR#", 1100, kSTR) + kEnd,
     "no ZEBI 1100"},
};

TEST(Resources, ReportsWhatIsWrongWithASection) {
    for (const auto& c : kBad) {
        SCOPED_TRACE(c.name);
        ModuleResources m = parseResourceSection(c.bytes);
        // One matching problem is enough: a defect may lead to further ones, such as a resource
        // that is then missing, and those do not fail the case.
        bool found = std::any_of(m.problems.begin(), m.problems.end(),
                                 [&](const std::string& p) { return p.find(c.problem) != std::string::npos; });
        EXPECT_TRUE(found) << (m.problems.empty() ? "no problem reported" : m.problems.front());
    }
}

#ifndef _WIN32
// A minimal ELF file of either class holding one named section, written by hand.
template <typename Ehdr, typename Shdr>
Bytes elfWith(const std::string& section, const Bytes& contents, unsigned char elfClass) {
    // The first literal has 11 bytes: a zero for the empty name, nine characters and their zero.
    // The section's own name therefore starts at offset 11, the value given to sh_name below.
    // Lengths are explicit because of the zeros.
    std::string names = std::string("\0.shstrtab\0", 11) + section + std::string("\0", 1);
    Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = elfClass;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_DYN;
    eh.e_ehsize = sizeof(Ehdr);
    eh.e_shentsize = sizeof(Shdr);
    // Index 0 is the empty header that ELF reserves, 1 holds the names and 2 the section under
    // test.
    eh.e_shnum = 3;
    eh.e_shstrndx = 1;
    // The file is laid out as header, names, contents, section headers. For a 64-bit file with
    // ".quor_resources" the names start at 64 and take 27 bytes, so the contents start at 91. The
    // order in which the parts are joined at the end must match these offsets.
    std::size_t namesAt = sizeof(Ehdr), dataAt = namesAt + names.size();
    eh.e_shoff = dataAt + contents.size();
    Shdr sh[3] = {};
    sh[1].sh_name = 1;
    sh[1].sh_type = SHT_STRTAB;
    sh[1].sh_offset = namesAt;
    sh[1].sh_size = names.size();
    sh[2].sh_name = 11;
    sh[2].sh_type = SHT_PROGBITS;
    sh[2].sh_offset = dataAt;
    sh[2].sh_size = contents.size();
    // The structs are copied as they lie in memory, so this matches the declared byte order on a
    // little-endian machine.
    Bytes file(reinterpret_cast<unsigned char*>(&eh), reinterpret_cast<unsigned char*>(&eh) + sizeof eh);
    file = file + text(names) + contents;
    file = file + Bytes(reinterpret_cast<unsigned char*>(sh), reinterpret_cast<unsigned char*>(sh) + sizeof sh);
    return file;
}

std::string writeTemp(const Bytes& bytes, const std::string& name) {
    std::string path = ::testing::TempDir() + "/" + name;
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // when its path is returned. The caller removes it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(ElfSection, FindsTheSectionInBothElfClasses) {
    Bytes contents = good() + kEnd;
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"elf64", elfWith<Elf64_Ehdr, Elf64_Shdr>(".quor_resources", contents, ELFCLASS64)},
        {"elf32", elfWith<Elf32_Ehdr, Elf32_Shdr>(".quor_resources", contents, ELFCLASS32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = writeTemp(c.file, std::string("qh_") + c.name + ".zeb");
        auto found = readElfSection(path, ".quor_resources");
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, contents);
        // One letter short of the real name: a comparison by prefix would wrongly find the
        // section.
        EXPECT_FALSE(readElfSection(path, ".quor_resource"));
        ModuleResources m = readModuleResources(path);
        EXPECT_TRUE(m.sectionFound);
        EXPECT_EQ(m.errorMessages.size(), 2u);
        std::remove(path.c_str());
    }
}

TEST(ElfSection, SaysWhyAFileCannotBeRead) {
    Bytes notElf = text("plain text, no ELF header at all");
    Bytes bigEndian = elfWith<Elf64_Ehdr, Elf64_Shdr>(".quor_resources", {}, ELFCLASS64);
    // Just the byte-order mark changes, so the refusal has to come from that byte and not from odd
    // offsets.
    bigEndian[EI_DATA] = ELFDATA2MSB;
    Bytes truncated = elfWith<Elf64_Ehdr, Elf64_Shdr>(".quor_resources", good(), ELFCLASS64);
    // The section headers come last in the file, so cutting ten bytes leaves the table reaching
    // past the end.
    truncated.resize(truncated.size() - 10);
    struct Case {
        const char* name;
        Bytes file;
        const char* why;
    } cases[] = {{"not elf", notElf, "not an ELF file"},
                 {"big endian", bigEndian, "not a little-endian"},
                 {"truncated", truncated, "outside the file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = writeTemp(c.file, "qh_bad.zeb");
        std::string error;
        EXPECT_FALSE(readElfSection(path, ".quor_resources", &error));
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        std::remove(path.c_str());
    }
    std::string error;
    EXPECT_FALSE(readElfSection("/nonexistent/file", ".quor_resources", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(Resources, TheProbeModuleCarriesItsOwn) {
    ModuleResources m = readModuleResources(probePath());
    EXPECT_TRUE(m.sectionFound);
    EXPECT_TRUE(m.problems.empty()) << m.problems.front();
    // The probe carries one entry more than the three known kinds. An unknown type such as TEST is
    // kept and can be found, and it is no problem.
    EXPECT_EQ(m.entries.size(), 4u);
    EXPECT_NE(m.find("TEST", 1100), nullptr);
    EXPECT_EQ(m.zebiMinHostVersion, 600);
    std::vector<std::string> names;
    for (const auto& op : m.operations) {
        names.push_back(op.name);
        EXPECT_EQ(op.category, 0x8062);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"QuorCL", "QuorCLCompile", "QuorCLInfo", "QHProbe"}));
    // Four names of 6, 13, 10 and 7 letters, three more bytes for each, and the closing zero: 36 +
    // 12 + 1 = 49.
    EXPECT_EQ(m.find("ZEBC", 1100)->data.size(), 49u);
}

class ModuleResourcesInUse : public ProbeHost {};

TEST_F(ModuleResourcesInUse, ModuleErrorsAreShownWithTheirText) {
    // The text comes from the resources of the loaded module: 10002 picks the second one. A code
    // outside the module's list, such as 185, is shown as a bare number.
    EXPECT_EQ(host->describeError("QuorCL", 10002), "QuorCL: error 10002: second probe message");
    EXPECT_EQ(host->describeError("QuorCL", 10001), "QuorCL: error 10001: first probe message");
    EXPECT_EQ(host->describeError("QuorCL", 185), "QuorCL: error 185");
    EXPECT_EQ(host->resources().errorMessages.size(), 2u);
}

#endif  // _WIN32

}  // namespace
}  // namespace quorhost::test
