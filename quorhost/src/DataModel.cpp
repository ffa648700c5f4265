// Data folders, waves and their records, number types.
#include "HostImpl.h"
#include "Platform.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quorhost {

namespace {

// Builds and searches the host's tree of data folders and waves, and converts single wave values
// between their stored number type and double. Paths are cut at colons and walked from the calling
// thread's own folder or from root. Folders and waves are known outside by a Handle, a small block
// that points to another block, and two maps lead from a handle back to its object. Methods ending
// in Locked work on this shared state and expect the caller to hold the Impl mutex. Wave memory
// that is replaced while an operation runs is kept until the last running operation ends.
constexpr std::size_t kMaxNameChars = 31;
constexpr char kFolderTag[] = "QHFOLDER";

// Accepts 1 to 31 characters, a letter first, then letters, digits or underscores: "wave_1"
// passes, "1wave" throws kBadName. This also keeps the colon out of names, so that splitColons can
// cut a path without escapes.
void checkName(const std::string& name) {
    bool ok = !name.empty() && name.size() <= kMaxNameChars && std::isalpha(static_cast<unsigned char>(name[0]));
    for (char c : name) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!ok) throw HostError(err::kBadName, "\"" + name + "\" is not a usable name");
}

// Empty parts are kept because walk gives them a meaning: ":a" becomes {"", "a"} and an empty path
// becomes {""}, never an empty list.
std::vector<std::string> splitColons(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == ':') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

template <typename T>
void put(char* block, std::size_t offset, T v) {
    std::memcpy(block + offset, &v, sizeof v);
}

// Walks the parts of a path from the calling thread's folder (or from root for an
// absolute path). A leading empty part marks a relative path, a later one goes up.
Folder* walk(Folder* root, Folder* current, const std::vector<std::string>& parts) {
    Folder* f = current;
    std::size_t i = 0;
    if (!parts.empty() && sameName(parts[0], "root")) {
        f = root;
        i = 1;
    } else if (!parts.empty() && parts[0].empty()) {
        i = 1;
    }
    // With root:a as the current folder, "::b" arrives as {"", "", "b"}: index 1 goes up to root
    // and b is then looked up there. Going up from root stays at root, and an unknown name ends
    // the walk with null.
    for (; i < parts.size(); ++i) {
        if (parts[i].empty()) {
            if (i + 1 == parts.size()) break;  // trailing colon
            f = f->parent ? f->parent : f;
            continue;
        }
        auto it = f->folders.find(parts[i]);
        if (it == f->folders.end()) return nullptr;
        f = it->second.get();
    }
    return f;
}

}  // namespace

namespace {

// a against b as their lower-case forms compare, without making them: every lookup of
// a wave, folder or variable by name comes here.
int compareLowered(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(a[i])));
        const auto y = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(b[i])));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && compareLowered(a, b) == 0;
}

bool CaseLess::operator()(const std::string& a, const std::string& b) const { return compareLowered(a, b) < 0; }

// Counts up to the first zero, so sizes {3, 0, 5, 0} give 1. The bound is tested before the
// element is read, which matters when all dimensions are in use.
int Wave::usedDims() const {
    int n = 0;
    while (n < abi::kMaxDimensions && dims[n] != 0) ++n;
    return n;
}

std::string Folder::path() const { return parent ? parent->path() + ":" + name : name; }

// Size of one real component, with the complex flag masked off; a complex element takes twice as
// much. Callers read 0 as "holds no numbers".
int valueBytes(int type) {
    switch (type & ~abi::type::kComplex) {
        case abi::type::kFloat32: return 4;
        case abi::type::kFloat64: return 8;
        case abi::type::kInt8:
        case abi::type::kUInt8: return 1;
        case abi::type::kInt16:
        case abi::type::kUInt16: return 2;
        case abi::type::kInt32:
        case abi::type::kUInt32: return 4;
        default: return 0;
    }
}

bool isValidType(int type) {
    if (type == abi::type::kText || type == abi::type::kKind256 || type == abi::type::kKind16384) return true;
    return type >= 0 && type < 0x100 && valueBytes(type) != 0;
}

std::string typeName(int type) {
    if (type == abi::type::kText) return "text";
    if (type == abi::type::kKind256) return "kind 256";
    if (type == abi::type::kKind16384) return "kind 16384";
    std::string base;
    switch (type & ~abi::type::kComplex) {
        case abi::type::kFloat32: base = "float32"; break;
        case abi::type::kFloat64: base = "float64"; break;
        case abi::type::kInt8: base = "int8"; break;
        case abi::type::kInt16: base = "int16"; break;
        case abi::type::kInt32: base = "int32"; break;
        case abi::type::kUInt8: base = "uint8"; break;
        case abi::type::kUInt16: base = "uint16"; break;
        case abi::type::kUInt32: base = "uint32"; break;
        default: return "type " + std::to_string(type);
    }
    return (type & abi::type::kComplex) ? "complex " + base : base;
}

// The index counts components, not elements: in a complex wave element 3 has its real part at 6
// and its imaginary part at 7. There is no bounds check, so callers test the element first.
double readValue(int type, const char* data, QIndex i) {
    auto get = [&](auto sample) {
        decltype(sample) v;
        std::memcpy(&v, data + static_cast<std::size_t>(i) * sizeof v, sizeof v);
        return static_cast<double>(v);
    };
    switch (type & ~abi::type::kComplex) {
        case abi::type::kFloat32: return get(float{});
        case abi::type::kFloat64: return get(double{});
        case abi::type::kInt8: return get(int8_t{});
        case abi::type::kInt16: return get(int16_t{});
        case abi::type::kInt32: return get(int32_t{});
        case abi::type::kUInt8: return get(uint8_t{});
        case abi::type::kUInt16: return get(uint16_t{});
        case abi::type::kUInt32: return get(uint32_t{});
        default: return std::nan("");
    }
}

void writeValue(int type, char* data, QIndex i, double v) {
    auto set = [&](auto sample) {
        using T = decltype(sample);
        T out;
        if constexpr (std::is_integral_v<T>) {
            // Converting a double outside the target's range to an integer is undefined, so the
            // value is rounded and clamped before the cast. NaN becomes 0, and for int8 a value of
            // 300 is stored as 127. In the default rounding mode halves go to the even neighbour,
            // so 2.5 gives 2.
            double r = std::isnan(v) ? 0.0 : std::nearbyint(v);
            r = std::fmax(r, static_cast<double>(std::numeric_limits<T>::min()));
            r = std::fmin(r, static_cast<double>(std::numeric_limits<T>::max()));
            out = static_cast<T>(r);
        } else {
            out = static_cast<T>(v);
        }
        std::memcpy(data + static_cast<std::size_t>(i) * sizeof out, &out, sizeof out);
    };
    switch (type & ~abi::type::kComplex) {
        case abi::type::kFloat32: set(float{}); break;
        case abi::type::kFloat64: set(double{}); break;
        case abi::type::kInt8: set(int8_t{}); break;
        case abi::type::kInt16: set(int16_t{}); break;
        case abi::type::kInt32: set(int32_t{}); break;
        case abi::type::kUInt8: set(uint8_t{}); break;
        case abi::type::kUInt16: set(uint16_t{}); break;
        case abi::type::kUInt32: set(uint32_t{}); break;
        default: break;
    }
}

Host::Impl::Impl(HostOptions o) : options(std::move(o)) {
    root = std::make_unique<Folder>();
    root->name = "root";
    // Two allocations make up a folder handle, the pointer cell and the tagged block it points to.
    // freeFolder releases both, so both must come from malloc.
    root->handle = static_cast<Handle>(std::malloc(sizeof(char*)));
    *root->handle = static_cast<char*>(std::malloc(sizeof kFolderTag));
    std::memcpy(*root->handle, kFolderTag, sizeof kFolderTag);
    foldersByHandle[root->handle] = root.get();
}

Host::Impl::~Impl() {
    freeFolder(root.get());
    for (const RetiredAllocation& r : retiredAllocations) platform::alignedFree(r.allocation);
}

// Releases what the Wave object does not free by itself; the object stays in its folder's map. The
// data block is freed through allocation, because the handle's pointer may lie some padding
// further in.
void Host::Impl::freeWave(Wave* w) {
    wavesByHandle.erase(w->handle);
    platform::alignedFree(w->allocation);
    std::free(w->handle);
}

void Host::Impl::retireAllocationLocked(void* allocation) {
    if (runningOperations.empty())
        platform::alignedFree(allocation);
    else
        retiredAllocations.push_back({allocation, operationsStarted});
}

std::uint64_t Host::Impl::operationStartedLocked() {
    runningOperations.insert(operationsStarted);
    return operationsStarted++;
}

void Host::Impl::operationEndedLocked(std::uint64_t number) {
    runningOperations.erase(number);
    const std::uint64_t oldestRunning =
        runningOperations.empty() ? operationsStarted : *runningOperations.begin();
    while (!retiredAllocations.empty() &&
           retiredAllocations.front().operationsStartedBefore <= oldestRunning) {
        platform::alignedFree(retiredAllocations.front().allocation);
        retiredAllocations.pop_front();
    }
}

// Goes down the whole subtree releasing handles and wave memory. The Folder and Wave objects
// remain owned by their parents' maps.
void Host::Impl::freeFolder(Folder* f) {
    for (auto& [name, w] : f->waves) freeWave(w.get());
    for (auto& [name, sub] : f->folders) freeFolder(sub.get());
    foldersByHandle.erase(f->handle);
    std::free(*f->handle);
    std::free(f->handle);
}

ThreadState& Host::Impl::threadLocked() {
    static std::atomic<uint64_t> lastSerial{0};
    // The system may give a finished thread's id to a new thread. The serial is unique to each
    // thread, so a mismatch shows that the entry is a leftover, and the state starts afresh in
    // root.
    thread_local const uint64_t serial = ++lastSerial;
    ThreadState& t = threads[std::this_thread::get_id()];
    if (t.serial != serial) {
        t = ThreadState();
        t.serial = serial;
        t.folder = root.get();
    }
    return t;
}

Folder* Host::Impl::newFolderLocked(Folder* parent, const std::string& name) {
    // Asking for a folder that exists is not an error, it is simply returned. Waves and folders of
    // one parent share a single set of names, hence the second lookup below.
    auto it = parent->folders.find(name);
    if (it != parent->folders.end()) return it->second.get();
    checkName(name);
    if (parent->waves.count(name)) throw HostError(err::kNameExists, "a wave named " + name + " exists there");
    auto f = std::make_unique<Folder>();
    f->name = name;
    f->parent = parent;
    f->handle = static_cast<Handle>(std::malloc(sizeof(char*)));
    *f->handle = static_cast<char*>(std::malloc(sizeof kFolderTag));
    std::memcpy(*f->handle, kFolderTag, sizeof kFolderTag);
    foldersByHandle[f->handle] = f.get();
    Folder* raw = f.get();
    parent->folders[name] = std::move(f);
    return raw;
}

Folder* Host::Impl::findFolderLocked(const std::string& path) const {
    // Looking up the thread's folder may create its ThreadState entry, so even this const search
    // has to change the map.
    auto& self = const_cast<Impl&>(*this);
    return walk(root.get(), self.threadLocked().folder, splitColons(path));
}

Folder* Host::Impl::folderOrThrowLocked(const std::string& path) const {
    Folder* f = findFolderLocked(path);
    if (!f) throw HostError(err::kUnknownName, "no data folder " + path);
    return f;
}

// Cuts off the last part as the item's name and resolves the rest as a folder: "root:a:w" gives
// the name w and the folder root:a, and a bare "w" gives the current folder. The item itself need
// not exist.
Folder* Host::Impl::splitPathLocked(const std::string& path, std::string* name) const {
    auto parts = splitColons(path);
    *name = parts.back();
    parts.pop_back();
    auto& self = const_cast<Impl&>(*this);
    Folder* f = parts.empty() ? self.threadLocked().folder : walk(root.get(), self.threadLocked().folder, parts);
    if (!f) throw HostError(err::kUnknownName, "no data folder for " + path);
    return f;
}

Wave* Host::Impl::findWaveLocked(const std::string& path) const {
    std::string name;
    Folder* f;
    // A missing folder and a missing wave look the same to the caller: both give null.
    try {
        f = splitPathLocked(path, &name);
    } catch (const HostError&) {
        return nullptr;
    }
    auto it = f->waves.find(name);
    return it == f->waves.end() ? nullptr : it->second.get();
}

// The handle serves only as a key and is not dereferenced, so a foreign or stale pointer can be
// asked about.
Wave* Host::Impl::waveOfLocked(Handle h) const {
    auto it = wavesByHandle.find(h);
    return it == wavesByHandle.end() ? nullptr : it->second;
}

// Creates a wave or remakes an existing one. Name, type and sizes are checked before anything
// changes. Remaking keeps the Wave object and its handle, so handles held elsewhere remain valid,
// but the old values, texts and labels are lost.
Wave* Host::Impl::makeWaveLocked(Folder* f, const std::string& name, int type, const std::vector<QIndex>& dims,
                                 int16_t marker, bool overwrite) {
    checkName(name);
    if (!isValidType(type)) throw HostError(err::kBadType, "no wave type " + std::to_string(type));
    QIndex used[abi::kMaxDimensions] = {0, 0, 0, 0};
    int n = 0;
    for (QIndex d : dims) {
        if (d < 0) throw HostError(err::kBadDimensions, "negative dimension size");
        // The first zero ends the list: {3, 0, 5} makes a wave of one dimension with 3 points, and
        // an empty list makes one without points.
        if (d == 0) break;
        if (n == abi::kMaxDimensions) throw HostError(err::kBadDimensions, "more than four dimensions");
        used[n++] = d;
    }
    // Multiplied as double because a product of large QIndex sizes could overflow before the
    // limits below are tested.
    double points = n ? 1.0 : 0.0;
    for (int i = 0; i < n; ++i) points *= static_cast<double>(used[i]);
    int elementBytes = valueBytes(type) * ((type & abi::type::kComplex) ? 2 : 1);
    if (points * elementBytes > 1e12 || points > static_cast<double>(std::numeric_limits<QIndex>::max()))
        throw HostError(err::kOutOfMemory, "wave too large");
    if (f->folders.count(name)) throw HostError(err::kNameExists, "a data folder named " + name + " exists there");

    Wave* w;
    auto it = f->waves.find(name);
    if (it != f->waves.end()) {
        if (!overwrite) throw HostError(err::kNameExists, "wave " + name + " exists");
        w = it->second.get();
    } else {
        auto fresh = std::make_unique<Wave>();
        fresh->name = name;
        fresh->folder = f;
        fresh->handle = static_cast<Handle>(std::malloc(sizeof(char*)));
        *fresh->handle = nullptr;
        w = fresh.get();
        f->waves[name] = std::move(fresh);
        wavesByHandle[w->handle] = w;
    }

    // The block starts so that its first data value is aligned for zero-copy device access.
    const std::size_t align = abi::kWaveDataAlignment;
    // If the alignment were 64 and the data offset 80, pad would be (64 - 16) % 64 = 48, which
    // puts the data at 128. The outer remainder turns a full 64 into 0. With 10 data bytes the
    // total of 138 is then rounded up to 192.
    const std::size_t pad = (align - abi::kWaveRecord.data % align) % align;
    std::size_t bytes = static_cast<std::size_t>(points) * static_cast<std::size_t>(elementBytes);
    std::size_t total = (pad + abi::kWaveRecord.data + bytes + align - 1) / align * align;
    char* allocation = static_cast<char*>(platform::alignedAlloc(align, total));
    if (!allocation) throw HostError(err::kOutOfMemory, "no memory for wave " + name);
    std::memset(allocation, 0, total);
    // The old block is given up only once the new one exists, so a failed allocation leaves a
    // remade wave with its values.
    retireAllocationLocked(w->allocation);
    w->allocation = allocation;
    *w->handle = allocation + pad;

    w->type = type;
    w->marker = marker;
    w->points = static_cast<QIndex>(points);
    for (int i = 0; i < abi::kMaxDimensions; ++i) w->dims[i] = used[i];
    // Text elements live in this vector and not in the block; for other types it is emptied.
    w->text.assign(type == abi::type::kText ? static_cast<std::size_t>(points) : 0, std::string());
    w->labels.clear();

    char* block = *w->handle;
    put<int16_t>(block, abi::kWaveRecord.marker, marker);
    if (marker == abi::kDirectLayoutMarker) {
        put<QIndex>(block, abi::kWaveRecord.elementCount, w->points);
        put<int16_t>(block, abi::kWaveRecord.type, static_cast<int16_t>(type));
        for (int i = 0; i < abi::kMaxDimensions; ++i)
            put<QIndex>(block, abi::kWaveRecord.dimSizes + i * sizeof(QIndex), used[i]);
    } else {
        // Fields a module may only read when the marker is 1: nonsense here on purpose.
        put<QIndex>(block, abi::kWaveRecord.elementCount, -7);
        put<int16_t>(block, abi::kWaveRecord.type, 0x7e7e);
        for (int i = 0; i < abi::kMaxDimensions; ++i)
            put<QIndex>(block, abi::kWaveRecord.dimSizes + i * sizeof(QIndex), -1);
    }
    return w;
}

void Host::Impl::appendHistoryLocked(const std::string& text) { historyText += text; }

void Host::Impl::noteFaultLocked(const std::string& what) { faults.push_back(what); }

}  // namespace quorhost
