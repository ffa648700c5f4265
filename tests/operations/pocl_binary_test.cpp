// A PoCL binary from QuorCLCompile damaged in each way the format's own sizes
// can show, as a file saved and loaded back short: QuorCL /SRCB refuses it
// with -42 (CL_INVALID_BINARY), as Intel's runtime and Oclgrind do, before PoCL
// sees it (PoCL reads past the end and aborts the host). The whole binary runs.
// (Complete binaries with a damaged part: complete_pocl_binary_test.cpp.)
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "PoCLBinaryTest.h"

namespace ops {
namespace {

// The parts of PoCL's binary layout (format versions 9 to 11) the cases cut
// or change, found in the binary itself.
struct Layout {
    std::size_t header;      // the fixed header
    std::size_t rootEntry;   // the byte count of the first root entry
    std::size_t kernel;      // the first kernel's record
};

Layout LayoutOf(const Bytes& b) {
    const bool programScope = (ReadLittleEndian(b, 24, 8) & 0x2) != 0;
    Layout l;
    l.header = 8 + 8 + 4 + 4 + 8 + 4 + 41 + (programScope ? 8 : 0);
    l.rootEntry = l.header;
    l.kernel = l.rootEntry + 8 + ReadLittleEndian(b, l.rootEntry, 8);
    return l;
}

struct Damage {
    const char* name;
    std::function<void(Bytes&, const Layout&)> apply;
};

void PrintTo(const Damage& d, std::ostream* out) { *out << d.name; }

std::function<void(Bytes&, const Layout&)> CutTo(std::function<std::size_t(const Bytes&, const Layout&)> length) {
    return [length](Bytes& b, const Layout& l) { b.resize(length(b, l)); };
}

class PoCLBinaries : public PoCLBinaryTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(PoCLBinaries, damagedOneIsRefusedWithMinus42BeforePoCLSeesItAndTheWholeOneRuns) {
    Bytes damaged = binary;
    GetParam().apply(damaged, LayoutOf(binary));
    ASSERT_NE(damaged, binary);
    makeBinaryWave("bin", damaged);
    host.setOutputNumber("V_Flag", 77);

    EXPECT_EQ(quorCL("/KERN=\"k\" /SRCB=bin /GSZE={4,1,1} a"), 10002);
    expectRefusedBeforePoCLSeesIt();
    expectTheWholeOneRuns(Values{1, 2, 3, 4});
}

using B = const Bytes&;
using L = const Layout&;

INSTANTIATE_TEST_SUITE_P(, PoCLBinaries, ::testing::Values(
    // Truncated: within the mark's header, the header a byte short, the
    // header alone, inside the root entry, inside a kernel's counts and its
    // record, half of it, a byte short of the whole.
    Damage{"cut_to_8_bytes", CutTo([](B, L) { return std::size_t{8}; })},
    Damage{"cut_to_16_bytes", CutTo([](B, L) { return std::size_t{16}; })},
    Damage{"cut_to_40_bytes", CutTo([](B, L) { return std::size_t{40}; })},
    Damage{"cut_a_byte_short_of_the_header", CutTo([](B, L l) { return l.header - 1; })},
    Damage{"cut_to_the_header", CutTo([](B, L l) { return l.header; })},
    Damage{"cut_inside_the_root_entry", CutTo([](B, L l) { return l.rootEntry + 8 + 20; })},
    Damage{"cut_at_the_first_kernel", CutTo([](B, L l) { return l.kernel; })},
    Damage{"cut_inside_the_kernel_counts", CutTo([](B, L l) { return l.kernel + 12; })},
    Damage{"cut_inside_the_kernel_record", CutTo([](B, L l) { return l.kernel + 40; })},
    Damage{"cut_to_half", CutTo([](B b, L) { return b.size() / 2; })},
    Damage{"cut_a_byte_short", CutTo([](B b, L) { return b.size() - 1; })},
    // A declared size past the end of its part or of the binary.
    Damage{"root_entry_a_byte_longer",
           [](Bytes& b, L l) { WriteLittleEndian(b, l.rootEntry, 8, ReadLittleEndian(b, l.rootEntry, 8) + 1); }},
    Damage{"root_entry_past_the_end",
           [](Bytes& b, L l) { WriteLittleEndian(b, l.rootEntry, 8, std::uint64_t{1} << 40); }},
    Damage{"file_name_past_its_entry",
           [](Bytes& b, L l) { WriteLittleEndian(b, l.rootEntry + 8, 4, 0x7FFFFFFF); }},
    Damage{"kernel_record_a_byte_longer",
           [](Bytes& b, L l) { WriteLittleEndian(b, l.kernel, 8, ReadLittleEndian(b, l.kernel, 8) + 1); }},
    Damage{"kernel_files_longer_than_the_record",
           [](Bytes& b, L l) { WriteLittleEndian(b, l.kernel + 8, 8, ReadLittleEndian(b, l.kernel, 8)); }},
    Damage{"one_kernel_more_than_there_is",
           [](Bytes& b, L) { WriteLittleEndian(b, 20, 4, ReadLittleEndian(b, 20, 4) + 1); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ops
