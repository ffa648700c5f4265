#include "PoCLBinaryParts.h"

#include <stdexcept>

namespace ops {
namespace {

constexpr std::uint64_t kProgramScopeFlag = 0x2;
constexpr std::uint32_t kKernelFlagsVersion = 11;
constexpr std::uint64_t kWorkGroupMetadata = 0x2, kSubGroupMetadata = 0x4;

class Reader {
public:
    explicit Reader(const Bytes& b) : b(b) {}
    std::uint64_t number(std::size_t width) {
        const std::uint64_t value = ReadLittleEndian(b, at, width);
        at += width;
        return value;
    }
    std::string bytes(std::size_t count) {
        if (count > b.size() - at) throw std::runtime_error("the binary is shorter than its lengths");
        std::string s(b.begin() + static_cast<std::ptrdiff_t>(at),
                      b.begin() + static_cast<std::ptrdiff_t>(at + count));
        at += count;
        return s;
    }
    std::string text() { return bytes(static_cast<std::size_t>(number(4))); }
    std::vector<PoCLFile> files(std::size_t end) {
        std::vector<PoCLFile> files;
        while (at < end) {
            PoCLFile f;
            f.name = text();
            f.contents = text();
            files.push_back(f);
        }
        return files;
    }

    const Bytes& b;
    std::size_t at = 0;
};

class Writer {
public:
    void number(std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    void bytes(const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
    void text(const std::string& s) {
        number(s.size(), 4);
        bytes(s);
    }
    void files(const std::vector<PoCLFile>& files) {
        for (const PoCLFile& f : files) {
            text(f.name);
            text(f.contents);
        }
    }
    Bytes out;
};

}  // namespace

std::uint64_t ReadLittleEndian(const Bytes& b, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{b.at(at + i)} << (8 * i);
    return value;
}

void WriteLittleEndian(Bytes& b, std::size_t at, std::size_t width, std::uint64_t value) {
    for (std::size_t i = 0; i < width; ++i) b.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
}

PoCLBinary TakeApart(const Bytes& binary) {
    Reader r(binary);
    PoCLBinary p;
    p.markAndDevice = r.bytes(16);
    p.version = static_cast<std::uint32_t>(r.number(4));
    const std::uint64_t kernels = r.number(4);
    p.flags = r.number(8);
    const std::uint64_t roots = r.number(4);
    p.buildHash = r.bytes(41);
    if (p.flags & kProgramScopeFlag) p.programScopeBytes = r.number(8);
    for (std::uint64_t i = 0; i < roots; ++i) {
        const std::size_t bytes = static_cast<std::size_t>(r.number(8));
        p.roots.push_back(r.files(r.at + bytes));
    }
    for (std::uint64_t i = 0; i < kernels; ++i) {
        const std::size_t start = r.at;
        const std::size_t end = start + static_cast<std::size_t>(r.number(8));
        const std::size_t fileBytes = static_cast<std::size_t>(r.number(8));
        PoCLKernel k;
        r.number(4);  // argument info bytes
        k.name = r.text();
        k.declaredArguments = static_cast<std::uint32_t>(r.number(4));
        k.declaredLocals = static_cast<std::uint32_t>(r.number(4));
        k.requiredWorkGroupSize = r.bytes(24);
        for (std::uint32_t l = 0; l < k.declaredLocals; ++l) k.localSizes.push_back(r.number(8));
        k.attributes = r.text();
        const std::size_t bitsStart = r.at;
        if (p.version < kKernelFlagsVersion) {
            r.number(8);
        } else {
            r.number(4);
            const std::uint64_t flags = r.number(4);
            if (flags & kSubGroupMetadata) r.number(8);
            if (flags & kWorkGroupMetadata) r.bytes(20);
        }
        k.metadataBits = std::string(binary.begin() + static_cast<std::ptrdiff_t>(bitsStart),
                                     binary.begin() + static_cast<std::ptrdiff_t>(r.at));
        for (std::uint32_t a = 0; a < k.declaredArguments; ++a) {
            PoCLArgument arg;
            arg.qualifiersAndType = r.bytes(24);
            arg.name = r.text();
            arg.typeName = r.text();
            k.arguments.push_back(arg);
        }
        if (r.at != end - fileBytes) throw std::runtime_error("kernel metadata of a layout not known here");
        k.files = r.files(end);
        p.kernels.push_back(k);
    }
    return p;
}

Bytes PutTogether(const PoCLBinary& p, PoCLOffsets* offsets) {
    PoCLOffsets o;
    Writer w;
    w.bytes(p.markAndDevice);
    w.number(p.version, 4);
    o.kernelCount = w.out.size();
    w.number(p.kernels.size(), 4);
    w.number(p.flags, 8);
    o.rootCount = w.out.size();
    w.number(p.roots.size(), 4);
    w.bytes(p.buildHash);
    if (p.programScopeBytes) w.number(*p.programScopeBytes, 8);
    for (const std::vector<PoCLFile>& root : p.roots) {
        Writer files;
        files.files(root);
        w.number(files.out.size(), 8);
        w.out.insert(w.out.end(), files.out.begin(), files.out.end());
    }
    for (std::size_t i = 0; i < p.kernels.size(); ++i) {
        const PoCLKernel& k = p.kernels[i];
        Writer arguments;
        for (const PoCLArgument& a : k.arguments) {
            arguments.bytes(a.qualifiersAndType);
            arguments.text(a.name);
            arguments.text(a.typeName);
        }
        Writer metadata;
        metadata.number(arguments.out.size(), 4);
        const std::size_t nameLength = metadata.out.size();
        metadata.text(k.name);
        const std::size_t argumentCount = metadata.out.size();
        metadata.number(k.declaredArguments, 4);
        metadata.number(k.declaredLocals, 4);
        metadata.bytes(k.requiredWorkGroupSize);
        for (const std::uint64_t size : k.localSizes) metadata.number(size, 8);
        const std::size_t attributesLength = metadata.out.size();
        metadata.text(k.attributes);
        metadata.bytes(k.metadataBits);
        const std::size_t firstArgumentName = metadata.out.size() + 24;
        metadata.out.insert(metadata.out.end(), arguments.out.begin(), arguments.out.end());
        Writer files;
        files.files(k.files);

        const std::size_t start = w.out.size();
        w.number(16 + metadata.out.size() + files.out.size(), 8);
        w.number(files.out.size(), 8);
        if (i == 0) {
            const std::size_t base = start + 16;
            o.argumentInfoBytes = base;
            o.kernelNameLength = base + nameLength;
            o.argumentCount = base + argumentCount;
            o.localCount = base + argumentCount + 4;
            o.attributesLength = base + attributesLength;
            o.firstArgumentNameLength = base + firstArgumentName;
        }
        w.out.insert(w.out.end(), metadata.out.begin(), metadata.out.end());
        w.out.insert(w.out.end(), files.out.begin(), files.out.end());
    }
    if (offsets) *offsets = o;
    return w.out;
}

}  // namespace ops
