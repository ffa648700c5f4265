// The module's resources: the ELF section that carries them and its entries.
#include <quorhost/Abi.h>
#include <quorhost/Resources.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace quorhost {

namespace {

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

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
    uint64_t count = eh.e_shnum != 0 ? eh.e_shnum : first.sh_size;
    uint64_t strIndex = eh.e_shstrndx != SHN_XINDEX ? eh.e_shstrndx : first.sh_link;
    auto header = [&](uint64_t i, Shdr* sh) { return i < count && readAt(file, eh.e_shoff + i * sizeof(Shdr), sh); };
    Shdr names;
    if (!header(strIndex, &names)) return bad("no section name table");
    for (uint64_t i = 0; i < count; ++i) {
        Shdr sh;
        if (!header(i, &sh)) return bad("section headers outside the file");
        uint64_t at = uint64_t(names.sh_offset) + sh.sh_name;
        if (sh.sh_name >= names.sh_size || at >= file.size()) continue;
        const char* name = reinterpret_cast<const char*>(file.data() + at);
        std::size_t room = std::min<uint64_t>(names.sh_size - sh.sh_name, file.size() - at);
        if (strnlen(name, room) != wanted.size() || std::memcmp(name, wanted.data(), wanted.size()) != 0) continue;
        if (sh.sh_type == SHT_NOBITS) return std::vector<unsigned char>();
        if (sh.sh_offset > file.size() || file.size() - sh.sh_offset < sh.sh_size)
            return bad("section contents outside the file");
        auto begin = file.begin() + static_cast<std::ptrdiff_t>(sh.sh_offset);
        return std::vector<unsigned char>(begin, begin + static_cast<std::ptrdiff_t>(sh.sh_size));
    }
    if (error) error->clear();
    return std::nullopt;
}

void decodeZEBI(const Resource& r, ModuleResources& m) {
    if (r.data.size() < 10) {
        m.problems.push_back("ZEBI 1100 is " + std::to_string(r.data.size()) + " bytes, too short to hold the "
                             "minimum host version at offset 8");
        return;
    }
    m.zebiFirstField = le16(r.data.data());
    m.zebiMinHostVersion = le16(r.data.data() + 8);
}

void decodeZEBC(const Resource& r, ModuleResources& m) {
    const auto& d = r.data;
    std::size_t i = 0;
    std::vector<ZEBCEntry> ops;
    while (true) {
        std::size_t end = i;
        while (end < d.size() && d[end] != 0) ++end;
        if (end >= d.size()) {
            m.problems.push_back("ZEBC 1100 ends inside an operation name (no empty name ends the list)");
            return;
        }
        std::string name(d.begin() + static_cast<std::ptrdiff_t>(i), d.begin() + static_cast<std::ptrdiff_t>(end));
        i = end + 1;
        if (name.empty()) break;
        if (d.size() - i < 2) {
            m.problems.push_back("ZEBC 1100 ends before the category word of " + name);
            return;
        }
        ops.push_back({name, le16(d.data() + i)});
        i += 2;
    }
    if (i != d.size())
        m.problems.push_back("ZEBC 1100 has " + std::to_string(d.size() - i) + " bytes after the end of its list");
    m.operations = std::move(ops);
}

void decodeSTR(const Resource& r, ModuleResources& m) {
    const auto& d = r.data;
    std::size_t i = 0;
    std::vector<std::string> texts;
    while (true) {
        std::size_t end = i;
        while (end < d.size() && d[end] != 0) ++end;
        if (end >= d.size()) {
            m.problems.push_back("STR# 1100 ends inside a message (no empty message ends the list)");
            return;
        }
        std::string text(d.begin() + static_cast<std::ptrdiff_t>(i), d.begin() + static_cast<std::ptrdiff_t>(end));
        i = end + 1;
        if (text.empty()) break;
        texts.push_back(text);
    }
    if (i != d.size())
        m.problems.push_back("STR# 1100 has " + std::to_string(d.size() - i) + " bytes after the end of its list");
    m.errorMessages = std::move(texts);
}

}  // namespace

const Resource* ModuleResources::find(const std::string& type, uint32_t id) const {
    for (const auto& r : entries)
        if (r.type == type && r.id == id) return &r;
    return nullptr;
}

std::string ModuleResources::moduleErrorText(int code) const {
    int n = code - abi::kModuleErrorBase;
    if (n < 1 || static_cast<std::size_t>(n) > errorMessages.size()) return {};
    return errorMessages[static_cast<std::size_t>(n - 1)];
}

ModuleResources parseResourceSection(const std::vector<unsigned char>& bytes) {
    ModuleResources m;
    m.sectionFound = true;
    std::size_t i = 0;
    bool ended = false;
    while (i + 4 <= bytes.size()) {
        const unsigned char* p = bytes.data() + i;
        if (le32(p) == 0) {
            ended = true;
            i += 4;
            break;
        }
        if (bytes.size() - i < 12) {
            m.problems.push_back("entry at offset " + std::to_string(i) + " is cut short in its header");
            i = bytes.size();
            break;
        }
        Resource r;
        r.type.assign(reinterpret_cast<const char*>(p), 4);
        r.id = le32(p + 4);
        uint32_t size = le32(p + 8);
        if (bytes.size() - i - 12 < size) {
            m.problems.push_back(r.type + " " + std::to_string(r.id) + " claims " + std::to_string(size) +
                                 " bytes, the section holds " + std::to_string(bytes.size() - i - 12));
            i = bytes.size();
            break;
        }
        for (char c : r.type)
            if (c < 0x20 || c > 0x7e) {
                m.problems.push_back("entry at offset " + std::to_string(i) + " has a type name that is not text");
                break;
            }
        r.data.assign(p + 12, p + 12 + size);
        if (m.find(r.type, r.id)) m.problems.push_back("two entries " + r.type + " " + std::to_string(r.id));
        m.entries.push_back(std::move(r));
        i += 12 + size;
    }
    if (!ended) m.problems.push_back("no entry of type 0 ends the resource list");
    for (; i < bytes.size(); ++i)
        if (bytes[i] != 0) {
            m.problems.push_back("bytes after the end of the resource list");
            break;
        }

    struct Decoder {
        const char* type;
        void (*decode)(const Resource&, ModuleResources&);
    };
    for (const Decoder& d : {Decoder{"ZEBI", decodeZEBI}, Decoder{"ZEBC", decodeZEBC}, Decoder{"STR#", decodeSTR}}) {
        if (const Resource* r = m.find(d.type, abi::kResourceID)) d.decode(*r, m);
        else m.problems.push_back(std::string("no ") + d.type + " " + std::to_string(abi::kResourceID) + " resource");
    }
    return m;
}

std::optional<std::vector<unsigned char>> readElfSection(const std::string& path, const std::string& section,
                                                         std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return std::nullopt;
    }
    std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

ModuleResources readModuleResources(const std::string& path) {
    std::string error;
    auto bytes = readElfSection(path, abi::kResourceSection, &error);
    if (!bytes) {
        ModuleResources m;
        m.problems.push_back(error.empty() ? std::string("no ") + abi::kResourceSection + " section in " + path
                                           : error);
        return m;
    }
    return parseResourceSection(*bytes);
}

}  // namespace quorhost
