// Complete PoCL binaries from QuorCLCompile, every count and length
// consistent, each with one part that PoCL cannot read safely (file names,
// contents, root entries, kernel metadata, flags, the build hash): each runs
// right or is refused with -42 before PoCL sees it, none ends the host, and
// none makes PoCL write outside its cache folder, which this program points
// to a scratch folder of its own. The whole binary runs after each.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "PoCLBinaryTest.h"
#include "support/ProcessEnvironment.h"

namespace ops {
namespace {

// PoCL's cache folder for this program: a scratch folder of its own, empty
// at the start, so that PoCL unpacks every binary's files anew and whatever
// a binary makes it write lands where the cases can see it. PoCL reads the
// variable when it first starts, which is in the first case.
class ScratchPoCLCache : public ::testing::Environment {
public:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("quorcl-pocl-scratch-" + std::to_string(std::random_device{}()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "cache");
        SetProcessVariable("POCL_CACHE_DIR", (root / "cache").string());
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // What the scratch folder holds beside the cache folder.
    static std::vector<std::string> besideTheCache() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root))
            if (entry.path().filename() != "cache") names.push_back(entry.path().filename().string());
        return names;
    }

    static std::filesystem::path root;
};

std::filesystem::path ScratchPoCLCache::root;
::testing::Environment* const scratchCache = ::testing::AddGlobalTestEnvironment(new ScratchPoCLCache);

// A complete binary with one part changed, and what the run gives: refused
// with -42 before PoCL sees it, run right, or (a program without kernels)
// PoCL's own answer that it has no kernel of that name.
enum class Outcome { kRefused, kRuns, kNoSuchKernel };

struct Change {
    const char* name;
    Outcome outcome;
    std::function<void(PoCLBinary&)> parts;
    // Writes over a field of the written binary a value the parts cannot hold.
    std::function<void(Bytes&, const PoCLOffsets&)> bytes = nullptr;
};

void PrintTo(const Change& c, std::ostream* out) { *out << c.name; }

class CompletePoCLBinaries : public PoCLBinaryTest, public ::testing::WithParamInterface<Change> {};

// Where a name of "/../../../<name>" leads from the program's folder in
// PoCL's cache (<cache>/<two letters>/<hash>): the scratch folder.
const char kEscapingName[] = "/../../../escaped.so";

TEST_P(CompletePoCLBinaries, runsRightOrIsRefusedAndWritesNothingOutsidePoCLsCacheFolder) {
    PoCLBinary parts = TakeApart(binary);
    ASSERT_EQ(PutTogether(parts), binary) << "the parts give the binary back";
    // A build hash of the case's own: PoCL unpacks its files into a new folder.
    const Change& change = GetParam();
    std::size_t mark = std::hash<std::string>{}(change.name);
    for (std::size_t i = 3; i < 9; ++i, mark >>= 4) parts.buildHash[i] = static_cast<char>('A' + (mark & 0xf));
    change.parts(parts);
    PoCLOffsets offsets;
    Bytes changed = PutTogether(parts, &offsets);
    if (change.bytes) change.bytes(changed, offsets);
    ASSERT_NE(changed, binary);
    makeBinaryWave("bin", changed);
    host.setOutputNumber("V_Flag", 77);

    const int result = quorCL("/KERN=\"k\" /SRCB=bin /GSZE={4,1,1} a");
    if (change.outcome == Outcome::kRefused) {
        EXPECT_EQ(result, 10002);
        expectRefusedBeforePoCLSeesIt();
    } else if (change.outcome == Outcome::kNoSuchKernel) {
        EXPECT_EQ(result, 10002);
        EXPECT_EQ(vFlag(), CL_INVALID_KERNEL_NAME);
        EXPECT_EQ(values("a"), (Values{1, 2, 3, 4}));
    } else {
        EXPECT_EQ(result, 0) << printed();
        EXPECT_EQ(vFlag(), 0);
        EXPECT_EQ(values("a"), (Values{2, 3, 4, 5}));
    }
#ifndef _WIN32  // the Linux PoCL behind wine does not see the variable set here
    EXPECT_EQ(ScratchPoCLCache::besideTheCache(), std::vector<std::string>{})
        << "PoCL wrote outside its cache folder";
#endif
    expectTheWholeOneRuns(values("a"));
}

using P = PoCLBinary&;
using O = const PoCLOffsets&;

PoCLFile& RootFile(P p) { return p.roots.at(0).at(0); }
PoCLFile& KernelFile(P p) { return p.kernels.at(0).files.at(0); }
PoCLKernel& Kernel(P p) { return p.kernels.at(0); }
std::function<void(Bytes&, const PoCLOffsets&)> WriteOver(std::size_t PoCLOffsets::*field,
                                                          std::size_t width, std::uint64_t value) {
    return [=](Bytes& b, O o) { WriteLittleEndian(b, o.*field, width, value); };
}

const std::string kLongName = "/" + std::string(4999, 'a');

INSTANTIATE_TEST_SUITE_P(, CompletePoCLBinaries, ::testing::Values(
    // The binary itself, in its own folder of PoCL's cache.
    Change{"unchanged_but_its_build_hash", Outcome::kRuns, [](P) {}},
    // File names: empty, longer than any PoCL makes, not below the program's
    // folder ("/" missing, "//", "." or ".." parts, a zero byte).
    Change{"root_file_name_empty", Outcome::kRefused, [](P p) { RootFile(p).name = ""; }},
    Change{"root_file_name_of_5000_bytes", Outcome::kRefused, [](P p) { RootFile(p).name = kLongName; }},
    Change{"kernel_file_name_empty", Outcome::kRefused, [](P p) { KernelFile(p).name = ""; }},
    Change{"kernel_file_name_of_5000_bytes", Outcome::kRefused, [](P p) { KernelFile(p).name = kLongName; }},
    Change{"root_file_name_without_its_slash", Outcome::kRefused, [](P p) { RootFile(p).name = "program.bc"; }},
    Change{"root_file_name_absolute", Outcome::kRefused, [](P p) { RootFile(p).name = "//tmp/program.bc"; }},
    Change{"root_file_name_with_a_dot_part", Outcome::kRefused, [](P p) { RootFile(p).name = "/./program.bc"; }},
    Change{"kernel_file_name_out_of_the_cache", Outcome::kRefused, [](P p) { KernelFile(p).name = kEscapingName; }},
    Change{"root_file_name_out_of_the_cache", Outcome::kRefused,
           [](P p) { p.roots.at(0).push_back({kEscapingName, "escaped"}); }},
    Change{"kernel_file_name_with_dot_dot_inside", Outcome::kRefused,
           [](P p) { KernelFile(p).name = "/k/../../../../escaped.so"; }},
    Change{"root_file_name_with_a_zero_byte", Outcome::kRefused,
           [](P p) { RootFile(p).name += std::string("\0x", 2); }},
    // Contents, entries and kernels.
    Change{"root_file_contents_empty", Outcome::kRefused, [](P p) { RootFile(p).contents.clear(); }},
    Change{"kernel_file_contents_empty", Outcome::kRefused, [](P p) { KernelFile(p).contents.clear(); }},
    Change{"no_root_entries", Outcome::kRefused, [](P p) { p.roots.clear(); }},
    Change{"root_entry_without_files", Outcome::kRefused, [](P p) { p.roots.at(0).clear(); }},
    Change{"two_root_entries_before_program_scope", Outcome::kRefused,
           [](P p) { p.roots.assign(p.version < 10 ? 2 : 3, p.roots.at(0)); }},
    Change{"three_root_entries", Outcome::kRefused,
           [](P p) { p.roots.assign(3, p.roots.at(0)); }},
    Change{"no_kernels", Outcome::kNoSuchKernel, [](P p) { p.kernels.clear(); }},
    Change{"kernel_without_files", Outcome::kRuns, [](P p) { Kernel(p).files.clear(); }},
    // Kernel metadata: names, counts and lengths beyond what the record holds.
    Change{"kernel_name_empty", Outcome::kRefused, [](P p) { Kernel(p).name = ""; }},
    Change{"kernel_name_a_path", Outcome::kRefused, [](P p) { Kernel(p).name = "../../k"; }},
    Change{"huge_kernel_name_length", Outcome::kRefused, [](P) {},
           WriteOver(&PoCLOffsets::kernelNameLength, 4, 0x7FFFFFF0)},
    Change{"huge_argument_count", Outcome::kRefused, [](P p) { Kernel(p).declaredArguments = 0x7FFFFFFF; }},
    Change{"huge_local_count", Outcome::kRefused, [](P p) { Kernel(p).declaredLocals = 0x7FFFFFFF; }},
    Change{"huge_attributes_length", Outcome::kRefused, [](P) {},
           WriteOver(&PoCLOffsets::attributesLength, 4, 0x7FFFFFF0)},
    Change{"huge_argument_name_length", Outcome::kRefused, [](P) {},
           WriteOver(&PoCLOffsets::firstArgumentNameLength, 4, 0x7FFFFFF0)},
    Change{"short_kernel_metadata", Outcome::kRefused,
           [](P p) { Kernel(p).arguments.at(0).typeName.clear(); Kernel(p).arguments.at(0).qualifiersAndType.resize(8); }},
    Change{"argument_info_bytes_not_the_arguments", Outcome::kRefused, [](P p) { Kernel(p).arguments.at(0).name += "x"; },
           [](Bytes& b, O o) { WriteLittleEndian(b, o.argumentInfoBytes, 4, ReadLittleEndian(b, o.argumentInfoBytes, 4) - 1); }},
    Change{"one_argument_fewer_declared", Outcome::kRefused, [](P p) { Kernel(p).declaredArguments = 0; }},
    // Flags and the build hash.
    Change{"header_flag_bit_of_no_field", Outcome::kRefused, [](P p) { p.flags |= 0x20; }},
    Change{"program_scope_flag_without_its_field", Outcome::kRefused,
           [](P p) { if (p.version < 10) p.flags |= 0x2; else p.flags &= ~std::uint64_t{0x2}; }},
    Change{"binary_type_undefined", Outcome::kRefused, [](P p) { p.flags |= std::uint64_t{0x1234} << 32; }},
    Change{"argument_metadata_bit_of_no_field", Outcome::kRefused, [](P p) { Kernel(p).metadataBits[0] |= 0x40; }},
    Change{"kernel_flag_bit_of_no_field", Outcome::kRefused, [](P p) { Kernel(p).metadataBits[4] |= 0x10; }},
    Change{"build_hash_out_of_the_cache", Outcome::kRefused,
           [](P p) { p.buildHash = std::string("../escapedhash") + std::string(41 - 14, '\0'); }},
    Change{"build_hash_without_its_end", Outcome::kRefused,
           [](P p) { p.buildHash = std::string(41, 'A'); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ops
