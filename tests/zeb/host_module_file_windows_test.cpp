// The built module file itself, a 64-bit Windows DLL: its export and import
// directories, the resources the host reads with the Windows resource calls,
// and its version block.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "ModuleResourceBytes.h"
#include "PeDirectories.h"
#include "QuorCLIdentity.h"

using namespace hosttest;

namespace {

// 1033 is 0x0409, the language half of the version block's translation entry checked further down.
constexpr WORD kUSEnglish = 1033;
constexpr int kResourceID = 1100;

// File names in an import directory may be spelled in any case. The lambda takes unsigned char
// because tolower is undefined for negative values other than EOF.
std::string Lowercase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Turns a list into a set, so the order in which the linker wrote the functions does not matter.
std::set<std::string> Sorted(const std::vector<std::string>& names) { return {names.begin(), names.end()}; }

// The module opened as the host opens it to read its resources.
class ModuleResources : public ::testing::Test {
protected:
    void SetUp() override {
        // These flags map the file for reading resources only: its imports are not resolved and no
        // code in it runs, so the host program need not be present.
        module = LoadLibraryExA(QUORCL_MODULE_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << "error " << GetLastError();
    }
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so module may still be null
    // here.
    void TearDown() override {
        if (module) FreeLibrary(module);
    }

    // Gives empty Bytes when the resource is not found, which then fails the comparison with the
    // expected bytes. LoadResource and LockResource only yield a pointer into the mapped module,
    // so nothing is freed here.
    Bytes resource(const char* type, WORD language) const {
        HRSRC found = FindResourceExA(module, type, MAKEINTRESOURCEA(kResourceID), language);
        if (found == nullptr) return {};
        HGLOBAL loaded = LoadResource(module, found);
        const auto* data = static_cast<const unsigned char*>(LockResource(loaded));
        return data ? Bytes(data, data + SizeofResource(module, found)) : Bytes{};
    }

    // Collects the languages in which the type exists under ID 1100. If there are none the list
    // stays empty, which fails the caller's comparison.
    std::vector<WORD> languages(const char* type) const {
        std::vector<WORD> found;
        EnumResourceLanguagesA(
            module, type, MAKEINTRESOURCEA(kResourceID),
            [](HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR list) -> BOOL {
                // The callback has to be a plain function pointer, so the lambda captures nothing
                // and reaches the list through the LONG_PTR argument. Returning TRUE keeps the
                // enumeration going.
                reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&found));
        return found;
    }

    HMODULE module = nullptr;
};

// One string of the version block's US English, Unicode table.
std::string VersionString(const std::vector<char>& block, const std::string& name) {
    void* value = nullptr;
    UINT length = 0;
    // The table's name is language and code page in hex: 0409 is US English and 04B0 is 1200,
    // Unicode.
    const std::string path = "\\StringFileInfo\\040904B0\\" + name;
    if (!VerQueryValueA(block.data(), path.c_str(), &value, &length) || value == nullptr) return "(missing)";
    // value points into block, so the text is copied out before returning.
    return std::string(static_cast<const char*>(value));
}

// Returns an empty vector both when the file has no version block and when reading it fails;
// callers assert that it is not empty before querying it.
std::vector<char> ModuleVersionBlock() {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(QUORCL_MODULE_PATH, &ignored);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoA(QUORCL_MODULE_PATH, 0, size, block.data())) block.clear();
    return block;
}

}  // namespace

TEST(PeModuleFile, exportDirectoryNamesQuorCL64AndExportsZEBMainAlone) {
    const PeExports exports = ReadPeExports(QUORCL_MODULE_PATH);
    EXPECT_EQ(exports.moduleName, "QuorCL64.zeb");
    EXPECT_EQ(exports.names, std::vector<std::string>{"ZEBMain"});
    // Counts address table entries as well as names, so a function exported by ordinal alone would
    // also fail the test.
    EXPECT_EQ(exports.functionCount, 1u);
}

TEST(PeModuleFile, importsTheHostServicesFromQuor64AndTheRestFromWindowsAndOpenCL) {
    const PeImports imports = ReadPeImports(QUORCL_MODULE_PATH);
    std::map<std::string, std::set<std::string>> byFile;
    for (const auto& [file, functions] : imports) byFile[Lowercase(file)] = Sorted(functions);

    std::set<std::string> files;
    for (const auto& entry : byFile) files.insert(entry.first);
    // The set must match exactly: a newly linked library fails here just as a lost one does.
    EXPECT_EQ(files, (std::set<std::string>{"kernel32.dll", "msvcrt.dll", "user32.dll", "version.dll",
                                            "quor64.exe", "opencl.dll"}));
    // Indexing a file that is not imported creates an empty set, so the comparison fails with a
    // readable difference and does not throw.
    EXPECT_EQ(byFile["quor64.exe"],
              (std::set<std::string>{"NewHandle", "DisposeHandle", "GetHandleSize", "SetHandleSize", "MemError",
                                     "NewPtr", "DisposePtr", "TickCount", "GetQuorModule"}));
    EXPECT_EQ(byFile["version.dll"],
              (std::set<std::string>{"GetFileVersionInfoSizeA", "GetFileVersionInfoA", "VerQueryValueA"}));
    EXPECT_EQ(byFile["user32.dll"], std::set<std::string>{"MessageBoxA"});
    // For kernel32 only these two functions are required; its other imports are left open.
    for (const char* function : {"GetModuleFileNameA", "GetCurrentThreadId"})
        EXPECT_EQ(byFile["kernel32.dll"].count(function), 1u) << function;
}

TEST_F(ModuleResources, theThreeResourcesAreUSEnglishByteForByte) {
    const struct {
        const char* type;
        const Bytes& bytes;
        std::size_t size;
    } cases[] = {{"ZEBI", kZEBI, kZEBIBytes}, {"ZEBC", kZEBC, kZEBCBytes}, {"STR#", kSTR, kSTRBytes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Checks the expected bytes against their stated size first, so that a damaged reference
        // is not mistaken for a wrong module.
        ASSERT_EQ(c.bytes.size(), c.size);
        // Exactly one language is allowed, so an additional copy in another language fails too.
        EXPECT_EQ(languages(c.type), std::vector<WORD>{kUSEnglish});
        EXPECT_EQ(resource(c.type, kUSEnglish), c.bytes);
    }
}

TEST_F(ModuleResources, noOtherResourceTypes) {
    std::set<std::string> types;
    EnumResourceTypesA(
        module,
        [](HMODULE, LPSTR type, LONG_PTR set) -> BOOL {
            auto* names = reinterpret_cast<std::set<std::string>*>(set);
            // A resource type is either a small integer or a pointer to a string. The integer kind
            // must not be read as text, so it is written as # and its number; RT_VERSION, which is
            // 16, becomes #16.
            names->insert(IS_INTRESOURCE(type) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(type))
                                               : std::string(type));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&types));
    const std::string version = "#" + std::to_string(reinterpret_cast<ULONG_PTR>(RT_VERSION));
    EXPECT_EQ(types, (std::set<std::string>{"ZEBI", "ZEBC", "STR#", version}));
}

TEST(PeModuleFile, versionBlockFixedPart) {
    const std::vector<char> block = ModuleVersionBlock();
    ASSERT_FALSE(block.empty()) << "no version block, error " << GetLastError();
    // VerQueryValueA sets info to an address inside block, so block has to outlive it.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    // Each DWORD holds two 16-bit parts, the higher one first: 0x00010000 is 1, 0 and 0x00020000
    // is 2, 0, together 1, 0, 2, 0.
    EXPECT_EQ(info->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(info->dwFileVersionLS, 0x00020000u);
    EXPECT_EQ(info->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(info->dwProductVersionLS, 0x00020000u);
    EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_DLL));

    void* translationValue = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translationValue, &length));
    // Four bytes are one pair of WORDs, language then code page, so there is exactly one
    // translation. It names the same table that VersionString reads.
    ASSERT_EQ(length, 4u);
    const auto* translation = static_cast<const WORD*>(translationValue);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0);
}

TEST(PeModuleFile, versionBlockStrings) {
    const std::vector<char> block = ModuleVersionBlock();
    ASSERT_FALSE(block.empty()) << "no version block, error " << GetLastError();
    EXPECT_EQ(VersionString(block, "FileVersion"), "1, 0, 2, 0");
    // This string is separate from the product version in the fixed part, which the test above
    // expects to be 1, 0, 2, 0.
    EXPECT_EQ(VersionString(block, "ProductVersion"), "5, 0, 0, 0");
    EXPECT_EQ(VersionString(block, "InternalName"), "QuorCL");
    EXPECT_EQ(VersionString(block, "OriginalFilename"), "QuorCL.zeb");
    EXPECT_EQ(VersionString(block, "ProductName"), "Quor Pro QuorCL");
    const std::string description = VersionString(block, "FileDescription");
    // An absent description comes back as (missing), which does not contain the searched text and
    // so fails here.
    EXPECT_NE(description.find("Quor Pro"), std::string::npos) << description;
    EXPECT_EQ(VersionString(block, "Comments"), description);
}

// The version block carries the project's version, in its fixed part and its string.
TEST(ModuleFile, versionBlockIsTheProjectVersion) {
    const std::vector<char> block = ModuleVersionBlock();
    ASSERT_FALSE(block.empty()) << "no version block, error " << GetLastError();
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length));
    const unsigned* v = identity::kVersion;
    // The shift binds tighter than the or, so the parts land in the high and low halves; each must
    // be below 65536 or it would spill out of its half.
    EXPECT_EQ(info->dwFileVersionMS, v[0] << 16 | v[1]);
    EXPECT_EQ(info->dwFileVersionLS, v[2] << 16 | v[3]);
    EXPECT_EQ(info->dwProductVersionMS, v[0] << 16 | v[1]);
    EXPECT_EQ(info->dwProductVersionLS, v[2] << 16 | v[3]);
    // The separator is a comma and a space, and must match the string in the block exactly.
    const std::string commas = std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " +
                               std::to_string(v[2]) + ", " + std::to_string(v[3]);
    EXPECT_EQ(VersionString(block, "FileVersion"), commas);
}
