#include "operations/QuorCLPoCLBinaryCheck.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "opencl/OpenCL.h"
#include "opencl/QuorCLError.h"

namespace {

// PoCL's binary format (its pocl_binary.c, format versions 9 to 11, which
// PoCL 3.x and later write): little-endian integers, a string being a u32
// length and that many bytes.
//   header: "poclbin\0", device id u64, version u32, kernel count u32,
//     flags u64 (bit 0: denormals flushed; bit 1, from version 10: a u64 of
//     program-scope variable bytes follows the hash; bits 32 to 63: the
//     program's binary type), root entry count u32, build hash (41 bytes:
//     the program's folder in PoCL's cache, up to a zero byte);
//   each root entry: its byte count u64, then that many bytes of files;
//   each kernel: its record's byte count u64 (the count included), the byte
//     count of the files at the record's end u64, then its metadata: argument
//     info byte count u32, name, argument count u32, local count u32, the
//     required work-group size (3 u64), a u64 per local, attributes string,
//     argument-metadata bits (0x1f: address, access, type name, type
//     qualifier, name) u64; from version 11 these are a u32, then kernel
//     flags u32 (bit 1: five u32 of work-group metadata follow; bit 2: two
//     u32 of sub-group metadata follow, before the work-group ones); then per
//     argument its access and address qualifiers u32, type qualifier u64,
//     type u32, type size u32, name and type name; then the files;
//   a file: its name and its contents, two strings; a list of files fills its
//     byte count exactly.
constexpr char kPoCLMark[8] = {'p', 'o', 'c', 'l', 'b', 'i', 'n', '\0'};
constexpr std::uint64_t kFirstKnownVersion = 9;
constexpr std::uint64_t kProgramScopeVersion = 10;
constexpr std::uint64_t kKernelFlagsVersion = 11;
constexpr std::size_t kBuildHashBytes = 41;

constexpr std::uint64_t kDenormalsFlushedFlag = 0x1;
constexpr std::uint64_t kProgramScopeVariablesFlag = 0x2;
constexpr unsigned kBinaryTypeShift = 32;
constexpr std::uint64_t kArgumentMetadataBits = 0x1f;
constexpr std::uint64_t kWorkGroupMetadataFlag = 0x2;
constexpr std::uint64_t kSubGroupMetadataFlag = 0x4;
constexpr std::size_t kWorkGroupMetadataWords = 5;
constexpr std::size_t kSubGroupMetadataWords = 2;

// The root entries PoCL's devices write: the program's bitcode, and from
// version 10 its program-scope initialiser. PoCL asserts on more (PoCL 3.1
// on any other count than its device's).
constexpr std::uint64_t kRootEntriesBeforeProgramScope = 1;
constexpr std::uint64_t kMostRootEntries = 2;
// PoCL joins a name to its cache folder in a path of 4096 bytes; the names
// it writes itself (a kernel's name, its work-group sizes, a file) are far
// shorter, and a longer one could run that path over under a long folder.
constexpr std::size_t kLongestName = 1024;

bool IsLetterOrDigit(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Parts separated by '/', none empty, each passing IsPartAllowed.
template <typename PartCheck>
bool IsPathOfParts(std::string_view path, PartCheck isPartAllowed) {
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part = path.substr(start, slash - start);
        if (part.empty() || !isPartAllowed(part)) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// A file's name as PoCL writes them, below the program's folder: "/" and
// parts, none ".", ".." or holding a zero byte.
bool IsFileName(std::string_view name) {
    return name.size() >= 2 && name.size() <= kLongestName && name[0] == '/' &&
           IsPathOfParts(name.substr(1), [](std::string_view part) {
               return part != "." && part != ".." && part.find('\0') == std::string_view::npos;
           });
}

// The program's folder in PoCL's cache: letters and digits in parts.
bool IsBuildHash(std::string_view hash) {
    const std::size_t end = hash.find('\0');
    return end != std::string_view::npos &&
           IsPathOfParts(hash.substr(0, end), [](std::string_view part) {
               for (const char c : part)
                   if (!IsLetterOrDigit(static_cast<unsigned char>(c))) return false;
               return true;
           });
}

bool IsIdentifier(std::string_view name) {
    if (name.empty() || name.size() > kLongestName || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (const char c : name)
        if (!IsLetterOrDigit(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

bool IsBinaryType(std::uint64_t type) {
    return type == CL_PROGRAM_BINARY_TYPE_NONE || type == CL_PROGRAM_BINARY_TYPE_COMPILED_OBJECT ||
           type == CL_PROGRAM_BINARY_TYPE_LIBRARY || type == CL_PROGRAM_BINARY_TYPE_EXECUTABLE;
}

// Reads the binary front to back, each read within the end of the part it
// belongs to; anything PoCL could not read safely refuses it.
class PoCLBinaryReader {
public:
    PoCLBinaryReader(const unsigned char* bytes, std::size_t size) : bytes(bytes), end(size) {}

    bool refused = false;
    std::size_t at = 0;
    const unsigned char* const bytes;
    const std::size_t end;

    void refuseUnless(bool allowed) {
        if (!allowed) refused = true;
    }
    std::uint64_t read(std::size_t width, std::size_t limit) {
        if (refused || width > limit - at) {
            refused = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
        at += width;
        return value;
    }
    // The next `count` bytes, which must lie within the limit.
    std::string_view take(std::uint64_t count, std::size_t limit) {
        if (refused || count > limit - at) {
            refused = true;
            return {};
        }
        const std::string_view taken(reinterpret_cast<const char*>(bytes + at),
                                     static_cast<std::size_t>(count));
        at += taken.size();
        return taken;
    }
    std::string_view readString(std::size_t limit) { return take(read(4, limit), limit); }
    // The end of a part of `count` bytes from here, which must lie within the limit.
    std::size_t partEnd(std::uint64_t count, std::size_t limit) {
        refuseUnless(!refused && count <= limit - at);
        return refused ? at : at + static_cast<std::size_t>(count);
    }
    // The files of a part that ends at `limit`, which they fill exactly.
    void readFiles(std::size_t limit) {
        while (!refused && at < limit) {
            refuseUnless(IsFileName(readString(limit)));
            refuseUnless(!readString(limit).empty());
        }
    }
};

void ReadKernelMetadata(PoCLBinaryReader& r, std::uint64_t version, std::size_t limit) {
    const std::uint64_t argumentInfoBytes = r.read(4, limit);
    r.refuseUnless(IsIdentifier(r.readString(limit)));
    const std::uint64_t arguments = r.read(4, limit);
    const std::uint64_t locals = r.read(4, limit);
    r.take(3 * 8, limit);  // the required work-group size
    for (std::uint64_t i = 0; i < locals && !r.refused; ++i) r.read(8, limit);
    r.readString(limit);  // attributes
    if (version < kKernelFlagsVersion) {
        r.refuseUnless((r.read(8, limit) & ~kArgumentMetadataBits) == 0);
    } else {
        r.refuseUnless((r.read(4, limit) & ~kArgumentMetadataBits) == 0);
        const std::uint64_t flags = r.read(4, limit);
        r.refuseUnless((flags & ~(kWorkGroupMetadataFlag | kSubGroupMetadataFlag)) == 0);
        if (flags & kSubGroupMetadataFlag) r.take(4 * kSubGroupMetadataWords, limit);
        if (flags & kWorkGroupMetadataFlag) r.take(4 * kWorkGroupMetadataWords, limit);
    }
    const std::size_t argumentsStart = r.at;
    for (std::uint64_t i = 0; i < arguments && !r.refused; ++i) {
        r.take(4 + 4 + 8 + 4 + 4, limit);  // qualifiers, type, type size
        r.readString(limit);                // name
        r.readString(limit);                // type name
    }
    r.refuseUnless(r.at - argumentsStart == argumentInfoBytes && r.at == limit);
}

bool CarriesPoCLMark(const unsigned char* binary, std::size_t size) {
    return size >= sizeof kPoCLMark && std::memcmp(binary, kPoCLMark, sizeof kPoCLMark) == 0;
}

}  // namespace

void RefuseUnsafePoCLBinary(const unsigned char* binary, std::size_t size) {
    if (!CarriesPoCLMark(binary, size)) return;
    PoCLBinaryReader r(binary, size);
    const std::size_t end = r.end;
    r.at = sizeof kPoCLMark;
    r.read(8, end);  // device id
    const std::uint64_t version = r.read(4, end);
    if (!r.refused && (version < kFirstKnownVersion || version > kKernelFlagsVersion))
        return;  // a layout the format's known versions do not state: PoCL judges it
    const std::uint64_t kernels = r.read(4, end);
    const std::uint64_t flags = r.read(8, end);
    const std::uint64_t rootEntries = r.read(4, end);
    r.refuseUnless(IsBuildHash(r.take(kBuildHashBytes, end)));
    const std::uint64_t known = kDenormalsFlushedFlag |
                                (version >= kProgramScopeVersion ? kProgramScopeVariablesFlag : 0);
    r.refuseUnless((flags & 0xffffffffu & ~known) == 0 && IsBinaryType(flags >> kBinaryTypeShift));
    const std::uint64_t mostRootEntries =
        version >= kProgramScopeVersion ? kMostRootEntries : kRootEntriesBeforeProgramScope;
    r.refuseUnless(rootEntries > 0 && rootEntries <= mostRootEntries);
    if (flags & kProgramScopeVariablesFlag) r.read(8, end);
    for (std::uint64_t i = 0; i < rootEntries && !r.refused; ++i) {
        const std::uint64_t bytes = r.read(8, end);
        r.refuseUnless(bytes > 0);
        r.readFiles(r.partEnd(bytes, end));
    }
    for (std::uint64_t k = 0; k < kernels && !r.refused; ++k) {
        const std::size_t start = r.at;
        const std::uint64_t recordBytes = r.read(8, end);
        const std::uint64_t fileBytes = r.read(8, end);
        r.at = start;
        const std::size_t recordEnd = r.partEnd(recordBytes, end);
        r.at = start + 16;
        r.refuseUnless(!r.refused && recordEnd >= r.at && fileBytes <= recordEnd - r.at);
        if (r.refused) break;
        const std::size_t metadataEnd = recordEnd - static_cast<std::size_t>(fileBytes);
        ReadKernelMetadata(r, version, metadataEnd);
        r.readFiles(recordEnd);
    }
    if (r.refused) throw QuorCLError{CL_INVALID_BINARY};
}
