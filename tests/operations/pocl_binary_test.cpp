// A PoCL binary from QuorCLCompile damaged in each way the format's own sizes
// can show, as a file saved and loaded back short: QuorCL /SRCB refuses it
// with -42 (CL_INVALID_BINARY), as Intel's runtime and Oclgrind do, before PoCL
// sees it (PoCL reads past the end and aborts the host). The whole binary runs.
// On a platform 0 that is not PoCL the binary carries no PoCL mark: skipped.
#include "KernelTest.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace ops {
namespace {

using Bytes = std::vector<unsigned char>;

const char kAddOne[] = "kernel void k(global int* a) { a[get_global_id(0)] += 1; }\n";

// The parts of PoCL's binary layout (format versions 9 to 11) the cases cut
// or change, found in the binary itself.
struct Layout {
    std::size_t header;      // the fixed header
    std::size_t rootEntry;   // the byte count of the first root entry
    std::size_t kernel;      // the first kernel's record
};

std::uint64_t ReadLittleEndian(const Bytes& b, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{b.at(at + i)} << (8 * i);
    return value;
}
void WriteLittleEndian(Bytes& b, std::size_t at, std::size_t width, std::uint64_t value) {
    for (std::size_t i = 0; i < width; ++i) b.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
}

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

class PoCLBinaries : public KernelTest, public ::testing::WithParamInterface<Damage> {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        host.setString("src", kAddOne);
        ASSERT_EQ(run("QuorCLCompile /DEST=whole src"), 0) << printed();
        const auto* data = static_cast<const unsigned char*>(waveData("whole"));
        binary.assign(data, data + host.waveInfo(wave("whole")).points);
        if (binary.size() < 8 || std::memcmp(binary.data(), "poclbin", 8) != 0)
            GTEST_SKIP() << "platform 0 does not make PoCL binaries";
        const std::uint64_t version = ReadLittleEndian(binary, 16, 4);
        ASSERT_TRUE(version >= 9 && version <= 11) << "a PoCL binary format of version " << version;
        ASSERT_EQ(ReadLittleEndian(binary, 32, 4), 1u) << "one root entry";
        makeWaveWith("a", wt::kInt32, Values{1, 2, 3, 4});
        cltest::reset();
        host.clearHistory();
    }

    void makeBinaryWave(const std::string& name, const Bytes& bytes) {
        makeWave(name, wt::kInt8, {static_cast<QIndex>(bytes.size())});
        if (!bytes.empty()) std::memcpy(waveData(name), bytes.data(), bytes.size());
    }

    Bytes binary;
};

TEST_P(PoCLBinaries, damagedOneIsRefusedWithMinus42BeforePoCLSeesItAndTheWholeOneRuns) {
    Bytes damaged = binary;
    GetParam().apply(damaged, LayoutOf(binary));
    ASSERT_NE(damaged, binary);
    makeBinaryWave("bin", damaged);
    host.setOutputNumber("V_Flag", 77);

    EXPECT_EQ(quorCL("/KERN=\"k\" /SRCB=bin /GSZE={4,1,1} a"), 10002);
    EXPECT_EQ(printed(), "OpenCL error code -42\r");
    EXPECT_EQ(vFlag(), -42);
    EXPECT_EQ(cltest::callCount("clCreateProgramWithBinary"), 0u);
    EXPECT_EQ(values("a"), (Values{1, 2, 3, 4}));
    EXPECT_EQ(cltest::liveObjects().programs, 0);

    // The whole binary runs, on the same pair, after.
    host.clearHistory();
    makeBinaryWave("whole", binary);
    ASSERT_EQ(quorCL("/KERN=\"k\" /SRCB=whole /GSZE={4,1,1} a"), 0) << printed();
    EXPECT_EQ(values("a"), (Values{2, 3, 4, 5}));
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
