/*
 * Loads a whole ELF file into memory and collects the names of the symbols its dynamic symbol
 * table defines. The class byte in the file's identification picks the 32- or 64-bit structures,
 * and one template then walks the section headers for either. Headers and symbols are fetched
 * through a bounds-checked copy, so a file cut short ends in an exception.
 */
#include "ElfDynamicSymbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace hosttest {

namespace {

template <typename T>
T At(const std::vector<char>& file, std::size_t offset) {
    if (offset + sizeof(T) > file.size()) throw std::runtime_error("ELF file truncated");
    T value;
    // Copied instead of cast, because an offset taken from the file need not be aligned for T.
    std::memcpy(&value, file.data() + offset, sizeof value);
    return value;
}

template <typename Ehdr, typename Shdr, typename Sym, unsigned char (*TypeOf)(unsigned char)>
std::vector<std::string> Read(const std::vector<char>& file) {
    const Ehdr header = At<Ehdr>(file, 0);
    std::vector<std::string> names;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const Shdr section = At<Shdr>(file, header.e_shoff + i * header.e_shentsize);
        if (section.sh_type != SHT_DYNSYM) continue;
        // A symbol table's sh_link is the index of the section holding its strings.
        const Shdr strings = At<Shdr>(file, header.e_shoff + section.sh_link * header.e_shentsize);
        // A partial entry at the end is ignored: with 24-byte symbols and sh_size 50, entries at 0
        // and 24 are read and 48 stops the loop.
        for (std::size_t at = 0; at + sizeof(Sym) <= section.sh_size; at += sizeof(Sym)) {
            const Sym symbol = At<Sym>(file, section.sh_offset + at);
            const unsigned char type = TypeOf(symbol.st_info);
            // An undefined symbol is one the object needs from elsewhere, not one it exports.
            if (symbol.st_shndx == SHN_UNDEF || type == STT_SECTION || type == STT_FILE) continue;
            const std::size_t nameAt = strings.sh_offset + symbol.st_name;
            if (nameAt >= file.size()) throw std::runtime_error("ELF symbol name out of range");
            // The length is capped at the end of the file, so a name without a terminator cannot
            // run past the buffer.
            std::string name(file.data() + nameAt, strnlen(file.data() + nameAt, file.size() - nameAt));
            if (!name.empty()) names.push_back(name);
        }
    }
    return names;
}

unsigned char Type32(unsigned char info) { return ELF32_ST_TYPE(info); }
unsigned char Type64(unsigned char info) { return ELF64_ST_TYPE(info); }

}  // namespace

std::vector<std::string> DefinedDynamicSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0)
        throw std::runtime_error(path + " is not an ELF file");
    if (file[EI_CLASS] == ELFCLASS64) return Read<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, Type64>(file);
    if (file[EI_CLASS] == ELFCLASS32) return Read<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, Type32>(file);
    throw std::runtime_error(path + ": unknown ELF class");
}

}  // namespace hosttest
