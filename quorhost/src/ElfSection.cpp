// Reading one section of an ELF file, 32- or 64-bit, little-endian.
#include <quorhost/Resources.h>

#include <elf.h>

#include <algorithm>
#include <cstring>

#include "FileBytes.h"

namespace quorhost {

namespace {

// Extracts the contents of one named section from an ELF file that is read whole into memory. The
// public function checks the identification bytes and picks the 32- or 64-bit header structures
// for findSection, which walks the section headers by way of readAt. A result without a value
// means one of two things: with an error text the file could not be used, with the text cleared
// the file is sound but has no such section.
template <typename T>
bool readAt(const std::vector<unsigned char>& file, uint64_t offset, T* out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(out, file.data() + offset, sizeof(T));
    return true;
}

template <typename Ehdr, typename Shdr>
std::optional<std::vector<unsigned char>> findSection(const std::vector<unsigned char>& file,
                                                      const std::string& wanted, std::string* error) {
    auto bad = [&](const char* why) -> std::optional<std::vector<unsigned char>> {
        if (error) *error = why;
        return std::nullopt;
    };
    Ehdr eh;
    if (!readAt(file, 0, &eh)) return bad("file too short for an ELF header");
    if (eh.e_shoff == 0) return bad("no section headers");
    if (eh.e_shentsize != sizeof(Shdr)) return bad("unexpected section header size");
    Shdr first;
    if (!readAt(file, eh.e_shoff, &first)) return bad("section headers outside the file");
    // ELF keeps counts and indexes too large for the 16-bit header fields in section header 0: the
    // count in sh_size, the name table's index in sh_link.
    uint64_t count = eh.e_shnum != 0 ? eh.e_shnum : first.sh_size;
    uint64_t strIndex = eh.e_shstrndx != SHN_XINDEX ? eh.e_shstrndx : first.sh_link;
    auto header = [&](uint64_t i, Shdr* sh) { return i < count && readAt(file, eh.e_shoff + i * sizeof(Shdr), sh); };
    Shdr names;
    if (!header(strIndex, &names)) return bad("no section name table");
    for (uint64_t i = 0; i < count; ++i) {
        Shdr sh;
        if (!header(i, &sh)) return bad("section headers outside the file");
        // Widened first, so that the sum cannot wrap at 32 bits in a 32-bit file.
        uint64_t at = uint64_t(names.sh_offset) + sh.sh_name;
        if (sh.sh_name >= names.sh_size || at >= file.size()) continue;
        const char* name = reinterpret_cast<const char*>(file.data() + at);
        std::size_t room = std::min<uint64_t>(names.sh_size - sh.sh_name, file.size() - at);
        // The length must match too, so ".ab" does not find ".abc". The search for the terminator
        // stops at the end of the name table or of the file.
        if (strnlen(name, room) != wanted.size() || std::memcmp(name, wanted.data(), wanted.size()) != 0) continue;
        // Such a section takes up no bytes in the file, so its sh_offset and sh_size must not be
        // used to read.
        if (sh.sh_type == SHT_NOBITS) return std::vector<unsigned char>();
        if (sh.sh_offset > file.size() || file.size() - sh.sh_offset < sh.sh_size)
            return bad("section contents outside the file");
        auto begin = file.begin() + static_cast<std::ptrdiff_t>(sh.sh_offset);
        return std::vector<unsigned char>(begin, begin + static_cast<std::ptrdiff_t>(sh.sh_size));
    }
    if (error) error->clear();
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<unsigned char>> readElfSection(const std::string& path, const std::string& section,
                                                         std::string* error) {
    const std::optional<std::vector<unsigned char>> bytes = readFileBytes<unsigned char>(path);
    if (!bytes) {
        if (error) *error = "cannot open " + path;
        return std::nullopt;
    }
    const std::vector<unsigned char>& file = *bytes;
    // The size test comes first because the class and data bytes are read by index below.
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        if (error) *error = path + " is not an ELF file";
        return std::nullopt;
    }
    if (file[EI_DATA] != ELFDATA2LSB) {
        if (error) *error = path + " is not a little-endian ELF file";
        return std::nullopt;
    }
    if (file[EI_CLASS] == ELFCLASS64) return findSection<Elf64_Ehdr, Elf64_Shdr>(file, section, error);
    if (file[EI_CLASS] == ELFCLASS32) return findSection<Elf32_Ehdr, Elf32_Shdr>(file, section, error);
    if (error) *error = path + " has an unknown ELF class";
    return std::nullopt;
}

}  // namespace quorhost
