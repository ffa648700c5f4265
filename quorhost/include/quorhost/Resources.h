// The module's resources as the host reads them from the module file: on Linux an ELF
// section ".quor_resources" holding entries of
//   4-byte type name, 4-byte little-endian ID, 4-byte little-endian size, data bytes
// ended by an entry whose type is four zero bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {

struct Resource {
    std::string type;  // "ZEBI", "ZEBC", "STR#"
    uint32_t id = 0;
    std::vector<unsigned char> data;
};

struct ZEBCEntry {
    std::string name;
    uint16_t category = 0;
};

struct ModuleResources {
    bool sectionFound = false;
    std::vector<Resource> entries;      // as stored
    std::vector<std::string> problems;  // malformed entries, missing or odd resources

    const Resource* find(const std::string& type, uint32_t id) const;

    // Decoded views of the three resources of ID 1100; empty when absent or malformed
    // (the reason is in problems).
    std::optional<uint16_t> zebiFirstField;     // ZEBI offset 0
    std::optional<uint16_t> zebiMinHostVersion; // ZEBI offset 8, e.g. 600
    std::vector<ZEBCEntry> operations;          // ZEBC
    std::vector<std::string> errorMessages;     // STR#: message n is module error 10000 + n

    // Text of module error `code` (10001 = first message), empty if none.
    std::string moduleErrorText(int code) const;
};

// Decodes the bytes of a resource section. Never throws; problems are reported.
ModuleResources parseResourceSection(const std::vector<unsigned char>& bytes);

#ifndef _WIN32
// Reads the named section of an ELF file (32- or 64-bit). Empty optional when the file
// has no such section; `error` receives why the file could not be read.
std::optional<std::vector<unsigned char>> readElfSection(const std::string& path,
                                                         const std::string& section,
                                                         std::string* error = nullptr);
#endif

// The resources of a module file: on Linux its ELF section, on Windows the DLL's own
// named-type resources.
ModuleResources readModuleResources(const std::string& path);

}  // namespace quorhost
