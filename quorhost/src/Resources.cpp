// The module's resources: the entries of a resource section and the three the host reads.
#include "Platform.h"
#include "ResourceDecoding.h"

#include <quorhost/Abi.h>
#include <quorhost/Resources.h>

namespace quorhost {

namespace {

uint32_t le32(const unsigned char* p) {
    // Each byte is widened to 32 bits before its shift, so a high top byte doesn't shift into the
    // sign bit of an int. Built from single bytes, the result depends on neither the alignment of
    // p nor the machine's byte order.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void decodeZEBI(const Resource& r, ModuleResources& m) {
    // Ten bytes are the least that hold the two-byte word at offset 8.
    if (r.data.size() < 10) {
        m.problems.push_back("ZEBI 1100 is " + std::to_string(r.data.size()) + " bytes, too short to hold the "
                             "minimum host version at offset 8");
        return;
    }
    m.zebiFirstField = le16(r.data.data());
    m.zebiMinHostVersion = le16(r.data.data() + 8);
}

// The list repeats a zero-terminated name and a two-byte category until an empty name. The bytes
// 'A' 'b' 0 3 0 0 give one entry, Ab with category 3, and leave i at 6, the full size.
void decodeZEBC(const Resource& r, ModuleResources& m) {
    const auto& d = r.data;
    std::size_t i = 0;
    // Collected aside and moved into m at the end, so a list that breaks off leaves m.operations
    // as it was.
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
        // The closing empty name has no category word, so this test must come before the size
        // check below.
        if (name.empty()) break;
        if (d.size() - i < 2) {
            m.problems.push_back("ZEBC 1100 ends before the category word of " + name);
            return;
        }
        ops.push_back({name, le16(d.data() + i)});
        i += 2;
    }
    // Extra bytes are noted as a problem, but the list read so far is still kept.
    if (i != d.size())
        m.problems.push_back("ZEBC 1100 has " + std::to_string(d.size() - i) + " bytes after the end of its list");
    m.operations = std::move(ops);
}

// Works like decodeZEBC without the category words. As an empty message ends the list, the
// position of each message is its number, which moduleErrorText relies on.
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

// Returns the first match when entries are duplicated. The pointer refers into entries, so adding
// an entry may invalidate it.
const Resource* ModuleResources::find(const std::string& type, uint32_t id) const {
    for (const auto& r : entries)
        if (r.type == type && r.id == id) return &r;
    return nullptr;
}

std::string ModuleResources::moduleErrorText(int code) const {
    // Module codes count from 1 above the base: kModuleErrorBase + 1 selects errorMessages[0]. The
    // base itself, lower codes and codes past the last message give an empty string.
    int n = code - abi::kModuleErrorBase;
    if (n < 1 || static_cast<std::size_t>(n) > errorMessages.size()) return {};
    return errorMessages[static_cast<std::size_t>(n - 1)];
}

ModuleResources parseResourceSection(const std::vector<unsigned char>& bytes) {
    ModuleResources m;
    m.sectionFound = true;
    std::size_t i = 0;
    bool ended = false;
    // Only four bytes are required here because the end marker is a bare zero type; a real entry
    // needs the 12 bytes of type, id and size, checked after the marker test.
    while (i + 4 <= bytes.size()) {
        const unsigned char* p = bytes.data() + i;
        if (le32(p) == 0) {
            ended = true;
            i += 4;
            break;
        }
        if (bytes.size() - i < 12) {
            m.problems.push_back("entry at offset " + std::to_string(i) + " is cut short in its header");
            // Jumping to the end keeps the check for trailing bytes below from reporting the same
            // damage a second time.
            i = bytes.size();
            break;
        }
        Resource r;
        r.type.assign(reinterpret_cast<const char*>(p), 4);
        r.id = le32(p + 4);
        uint32_t size = le32(p + 8);
        // Comparing the remainder with size, instead of adding size to i, can't overflow on a huge
        // claimed size. The header check above ensures that the subtraction doesn't go below zero.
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
        // Looked up before the push, or the entry would find itself. Both copies are kept, and
        // find goes on returning the earlier one.
        if (m.find(r.type, r.id)) m.problems.push_back("two entries " + r.type + " " + std::to_string(r.id));
        m.entries.push_back(std::move(r));
        i += 12 + size;
    }
    if (!ended) m.problems.push_back("no entry of type 0 ends the resource list");
    // Zero padding after the list is accepted. One problem is noted at the first nonzero byte,
    // however many follow.
    for (; i < bytes.size(); ++i)
        if (bytes[i] != 0) {
            m.problems.push_back("bytes after the end of the resource list");
            break;
        }

    decodeKnownResources(m);
    return m;
}

// Expects entries to be complete, since the decoders look them up here. They don't alter entries,
// so the pointer from find stays valid while each one runs.
void decodeKnownResources(ModuleResources& m) {
    struct Decoder {
        const char* type;
        void (*decode)(const Resource&, ModuleResources&);
    };
    for (const Decoder& d : {Decoder{"ZEBI", decodeZEBI}, Decoder{"ZEBC", decodeZEBC}, Decoder{"STR#", decodeSTR}}) {
        if (const Resource* r = m.find(d.type, abi::kResourceID)) d.decode(*r, m);
        else m.problems.push_back(std::string("no ") + d.type + " " + std::to_string(abi::kResourceID) + " resource");
    }
}

ModuleResources readModuleResources(const std::string& path) { return platform::readResources(path); }

}  // namespace quorhost
