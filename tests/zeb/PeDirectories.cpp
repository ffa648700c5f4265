/*
 * Reads the export and import tables of a 64-bit PE image from its bytes on disk, without loading
 * it. Constructing the reader checks the signatures and records the section table, which must be
 * in place before an address can be resolved. The export and import functions then fetch their
 * data directory and follow its relative virtual addresses, each turned into a file offset through
 * the sections. An image whose directory is absent gives an empty result.
 */
#include "PeDirectories.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace hosttest {

namespace {

constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr int kExportDirectory = 0;
constexpr int kImportDirectory = 1;

class PeFile {
public:
    explicit PeFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open " + path);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (at<uint16_t>(0) != 0x5A4D) throw std::runtime_error(path + ": no MZ header");
        const uint32_t pe = at<uint32_t>(0x3C);
        if (at<uint32_t>(pe) != 0x00004550) throw std::runtime_error(path + ": no PE signature");
        // Offsets count from the 4-byte signature: the 20-byte file header follows it, so the
        // optional header begins at 24.
        const uint16_t sectionCount = at<uint16_t>(pe + 6);
        const uint16_t optionalSize = at<uint16_t>(pe + 20);
        optional_ = pe + 24;
        if (at<uint16_t>(optional_) != kPe32PlusMagic) throw std::runtime_error(path + ": not PE32+");
        for (uint16_t i = 0; i < sectionCount; ++i) {
            // The section table starts right after the optional header, whose size varies, with 40
            // bytes per entry: for size 240, section 2 is at optional_ + 320.
            const std::size_t header = optional_ + optionalSize + 40u * i;
            sections_.push_back({at<uint32_t>(header + 12), at<uint32_t>(header + 8), at<uint32_t>(header + 20)});
        }
    }

    // RVA and size of data directory `index`.
    std::pair<uint32_t, uint32_t> directory(int index) const {
        // The directories begin at 112 only in the PE32+ layout, which is why the constructor
        // rejects other magics. Index 1 is at 120.
        const std::size_t entry = optional_ + 112 + 8u * index;
        return {at<uint32_t>(entry), at<uint32_t>(entry + 4)};
    }

    template <typename T>
    T atRva(uint32_t rva) const { return at<T>(offsetOf(rva)); }

    std::string textAtRva(uint32_t rva) const {
        const std::size_t offset = offsetOf(rva);
        const char* start = bytes_.data() + offset;
        return std::string(start, strnlen(start, bytes_.size() - offset));
    }

private:
    struct Section {
        uint32_t rva, size, fileOffset;
    };

    template <typename T>
    T at(std::size_t offset) const {
        if (offset + sizeof(T) > bytes_.size()) throw std::runtime_error("PE file truncated");
        T value;
        std::memcpy(&value, bytes_.data() + offset, sizeof value);
        return value;
    }

    // Maps an address in the loaded image to its place in the file. With a section at rva 0x1000,
    // size 0x500 and fileOffset 0x400, address 0x1234 becomes 0x634.
    std::size_t offsetOf(uint32_t rva) const {
        for (const Section& s : sections_)
            if (rva >= s.rva && rva < s.rva + s.size) return s.fileOffset + (rva - s.rva);
        throw std::runtime_error("PE address outside every section");
    }

    std::vector<char> bytes_;
    std::size_t optional_ = 0;
    std::vector<Section> sections_;
};

}  // namespace

PeExports ReadPeExports(const std::string& path) {
    const PeFile file(path);
    PeExports exports;
    const auto [rva, size] = file.directory(kExportDirectory);
    if (rva == 0 || size == 0) return exports;
    exports.moduleName = file.textAtRva(file.atRva<uint32_t>(rva + 12));
    // Counts the address table, which can be longer than the name list because a function may be
    // exported by ordinal alone.
    exports.functionCount = file.atRva<uint32_t>(rva + 20);
    const uint32_t nameCount = file.atRva<uint32_t>(rva + 24);
    const uint32_t names = file.atRva<uint32_t>(rva + 32);
    // The name table holds 4-byte addresses of strings, hence two lookups per name.
    for (uint32_t i = 0; i < nameCount; ++i) exports.names.push_back(file.textAtRva(file.atRva<uint32_t>(names + 4 * i)));
    return exports;
}

PeImports ReadPeImports(const std::string& path) {
    const PeFile file(path);
    PeImports imports;
    const auto [rva, size] = file.directory(kImportDirectory);
    if (rva == 0 || size == 0) return imports;
    // Descriptors of 20 bytes, ended by an all-zero one.
    for (uint32_t descriptor = rva;; descriptor += 20) {
        const uint32_t lookup = file.atRva<uint32_t>(descriptor);
        const uint32_t nameRva = file.atRva<uint32_t>(descriptor + 12);
        const uint32_t addresses = file.atRva<uint32_t>(descriptor + 16);
        if (nameRva == 0) break;
        std::vector<std::string>& functions = imports[file.textAtRva(nameRva)];
        // The lookup table is preferred and the address table stands in when it is absent. Both
        // hold 8-byte entries in PE32+, ended by a zero.
        for (uint32_t entry = lookup != 0 ? lookup : addresses;; entry += 8) {
            const uint64_t thunk = file.atRva<uint64_t>(entry);
            if (thunk == 0) break;
            // The top bit marks an import by ordinal, kept in the low 16 bits: 0x8000000000000010
            // gives "#16".
            if (thunk >> 63) {
                functions.push_back("#" + std::to_string(thunk & 0xFFFF));  // by ordinal
            } else {
                functions.push_back(file.textAtRva(static_cast<uint32_t>(thunk) + 2));  // after the hint
            }
        }
    }
    return imports;
}

}  // namespace hosttest
