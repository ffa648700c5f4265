// A PoCL binary (format versions 9 to 11) taken apart into its header, root
// entries and kernels, to be changed part by part and written back with
// every count and length made to match what it holds, so that a case damages
// one thing and leaves the rest consistent. Writing back an unchanged binary
// gives its bytes exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ops {

using Bytes = std::vector<unsigned char>;

std::uint64_t ReadLittleEndian(const Bytes& b, std::size_t at, std::size_t width);
void WriteLittleEndian(Bytes& b, std::size_t at, std::size_t width, std::uint64_t value);

struct PoCLFile {
    std::string name, contents;
};

struct PoCLArgument {
    std::string qualifiersAndType;  // access, address and type qualifiers, type, type size
    std::string name, typeName;
};

struct PoCLKernel {
    std::string name;
    std::uint32_t declaredArguments = 0, declaredLocals = 0;  // the counts as written
    std::string requiredWorkGroupSize;
    std::vector<std::uint64_t> localSizes;
    std::string attributes;
    std::string metadataBits;  // argument-metadata bits, and the kernel flags and their fields
    std::vector<PoCLArgument> arguments;
    std::vector<PoCLFile> files;
};

struct PoCLBinary {
    std::string markAndDevice;  // "poclbin\0" and the device id
    std::uint32_t version = 0;
    std::uint64_t flags = 0;
    std::string buildHash;  // 41 bytes
    std::optional<std::uint64_t> programScopeBytes;
    std::vector<std::vector<PoCLFile>> roots;
    std::vector<PoCLKernel> kernels;
};

// Where the written binary holds some of its fields, for a case that writes
// one over with a value the parts cannot hold (offsets into the bytes).
struct PoCLOffsets {
    std::size_t kernelCount = 0, rootCount = 0;
    std::size_t argumentInfoBytes = 0, kernelNameLength = 0, argumentCount = 0, localCount = 0,
                attributesLength = 0, firstArgumentNameLength = 0;  // of the first kernel
};

PoCLBinary TakeApart(const Bytes& binary);
// The parts written back, the counts and lengths made to match, each
// kernel's argument and local counts as declared.
Bytes PutTogether(const PoCLBinary& parts, PoCLOffsets* offsets = nullptr);

}  // namespace ops
