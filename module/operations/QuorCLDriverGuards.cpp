#include "operations/QuorCLDriverGuards.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "opencl/QuorCLError.h"
#include "opencl/QuorCLInfoQuery.h"

namespace {

// PoCL's binary format (its pocl_binary.c, format versions 9 to 11, which
// PoCL 3.x writes): little-endian integers; a header
//   "poclbin\0", device id u64, version u32, kernel count u32, flags u64,
//   root entry count u32, build hash (41 bytes), and with flag bit 1 a u64;
// then each root entry: its byte count u64, then that many bytes of files;
// then each kernel: its record's byte count u64 (the count included), the
// byte count of the files at the record's end u64, then the rest of the
// record. A file is two strings, each a u32 length and that many bytes, and
// a list of files fills its byte count exactly.
constexpr char kPoCLMark[8] = {'p', 'o', 'c', 'l', 'b', 'i', 'n', '\0'};
constexpr std::uint32_t kFirstKnownVersion = 9;
constexpr std::uint32_t kLastKnownVersion = 11;
constexpr std::size_t kBuildHashBytes = 41;
constexpr std::uint64_t kProgramScopeVariablesFlag = 0x2;

// Reads the binary front to back; every read past the end, or past the end
// of the part it belongs to, makes it truncated.
class PoCLBinaryReader {
public:
    PoCLBinaryReader(const unsigned char* bytes, std::size_t size) : bytes(bytes), end(size) {}

    bool truncated = false;
    std::size_t at = 0;

    std::uint64_t read(std::size_t width, std::size_t limit) {
        if (truncated || width > limit - at) {
            truncated = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
        at += width;
        return value;
    }
    // Moves on by a declared count of bytes that must lie within the limit.
    void skip(std::uint64_t count, std::size_t limit) {
        if (truncated || count > limit - at)
            truncated = true;
        else
            at += static_cast<std::size_t>(count);
    }
    // The files of a part that ends at `limit`, which they fill exactly.
    void skipFiles(std::size_t limit) {
        while (!truncated && at < limit) {
            for (int text = 0; text < 2; ++text) skip(read(4, limit), limit);
        }
    }

    const unsigned char* bytes;
    std::size_t end;
};

bool CarriesPoCLMark(const unsigned char* binary, std::size_t size) {
    return size >= sizeof kPoCLMark && std::memcmp(binary, kPoCLMark, sizeof kPoCLMark) == 0;
}

}  // namespace

void RefuseZeroWorkGroupSize(const cl::NDRange& local) {
    for (cl_uint d = 0; d < local.dimensions(); ++d)
        if (local.get()[d] == 0) throw QuorCLError{CL_INVALID_WORK_GROUP_SIZE};
}

void RefuseLocalArgumentsBeyondTheDevice(cl_ulong deviceBytes,
                                         const std::vector<std::size_t>& localArgumentBytes) {
    constexpr cl_ulong kMostBytes = std::numeric_limits<cl_ulong>::max();
    cl_ulong argumentBytes = 0;
    for (const std::size_t bytes : localArgumentBytes)
        argumentBytes = bytes > kMostBytes - argumentBytes ? kMostBytes : argumentBytes + bytes;
    if (argumentBytes > deviceBytes) throw QuorCLError{CL_OUT_OF_RESOURCES};
}

void RefuseKernelLocalMemoryBeyondTheDevice(const cl::Kernel& kernel, const cl::Device& device,
                                            cl_ulong deviceBytes) {
    if (QueryInfo<CL_KERNEL_LOCAL_MEM_SIZE>(kernel, device) > deviceBytes)
        throw QuorCLError{CL_OUT_OF_RESOURCES};
}

void RefuseTruncatedPoCLBinary(const unsigned char* binary, std::size_t size) {
    if (!CarriesPoCLMark(binary, size)) return;
    PoCLBinaryReader r(binary, size);
    const std::size_t end = r.end;
    r.at = sizeof kPoCLMark;
    r.read(8, end);  // device id
    const std::uint64_t version = r.read(4, end);
    if (!r.truncated && (version < kFirstKnownVersion || version > kLastKnownVersion))
        return;  // a layout the format's known versions do not state: PoCL judges it
    const std::uint64_t kernels = r.read(4, end);
    const std::uint64_t flags = r.read(8, end);
    const std::uint64_t rootEntries = r.read(4, end);
    r.skip(kBuildHashBytes, end);
    if (flags & kProgramScopeVariablesFlag) r.read(8, end);
    for (std::uint64_t i = 0; i < rootEntries && !r.truncated; ++i) {
        const std::uint64_t bytes = r.read(8, end);
        if (bytes > end - r.at) r.truncated = true;
        if (!r.truncated) r.skipFiles(r.at + static_cast<std::size_t>(bytes));
    }
    for (std::uint64_t k = 0; k < kernels && !r.truncated; ++k) {
        const std::size_t start = r.at;
        const std::uint64_t recordBytes = r.read(8, end);
        const std::uint64_t fileBytes = r.read(8, end);
        if (r.truncated || recordBytes > end - start || recordBytes < r.at - start ||
            fileBytes > recordBytes - (r.at - start)) {
            r.truncated = true;
            break;
        }
        const std::size_t recordEnd = start + static_cast<std::size_t>(recordBytes);
        r.at = recordEnd - static_cast<std::size_t>(fileBytes);
        r.skipFiles(recordEnd);
    }
    if (r.truncated) throw QuorCLError{CL_INVALID_BINARY};
}
