// Host commands of a script line, and the dispatch of a line to an operation or command.
#include "FileBytes.h"
#include "Format.h"
#include "HostImpl.h"
#include "Parsing.h"

#include <cstring>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>

namespace quorhost {

namespace {

using Lock = std::lock_guard<std::mutex>;

// Absolute names, empty names and an empty fileBase leave the name as given; otherwise base
// "/data" and name "a.bin" give "/data/a.bin". It reads fileBase, so the caller must hold the
// mutex that setFileDirectory takes.
std::string filePath(const Host::Impl& impl, const std::string& name) {
    if (name.empty() || name[0] == '/' || impl.fileBase.empty()) return name;
    return impl.fileBase + "/" + name;
}

// Commands that use this call it before they change a wave, variable, folder or the history, so
// stray text at the end of a line rejects it with nothing done.
void endOfLine(LineReader& in) {
    in.skipSpace();
    if (!in.atEnd()) in.fail("unexpected text \"" + in.rest() + "\"");
}

// "/X" flags of a host command: the flag's name, or "" when no flag follows.
std::string flag(LineReader& in) {
    in.skipSpace();
    if (in.peek() != '/') return {};
    in.next();
    std::string name = in.word();
    // A bare slash has to be an error: passed back as an empty name, it would look like the end of
    // the flags and stop the caller's loop early.
    if (name.empty()) in.fail("expected a flag name");
    return name;
}

// The reference points at the host's own wave, not a copy, so callers take the mutex first and
// keep it until they have finished with the wave.
Wave& waveNamed(Host::Impl& impl, LineReader& in) {
    in.skipSpace();
    std::string path = in.path();
    if (path.empty()) in.fail("expected a wave name");
    Wave* w = impl.findWaveLocked(path);
    if (!w) throw HostError(err::kUnknownName, "no wave " + path);
    return *w;
}

QIndex integer(Host::Impl& impl, LineReader& in) {
    double v = impl.numberValueLocked(in);
    // The round trip through QIndex drops any fraction: 3.0 comes back equal and passes, while 2.5
    // comes back as 2 and is refused.
    if (v != static_cast<double>(static_cast<QIndex>(v))) in.fail("expected a whole number");
    return static_cast<QIndex>(v);
}

// Make [/Y=type] [/T] [/N=(rows[,cols[,layers[,chunks]]])] [/O] [/MARK=marker] name[, name] [= {values}]
int cmdMake(Host::Impl& impl, Host&, LineReader& in) {
    Lock lock(impl.mutex);
    int type = abi::type::kFloat32;
    std::vector<QIndex> dims;
    bool overwrite = false, sized = false;
    int16_t marker = abi::kDirectLayoutMarker;
    // Flags may come in any order, but all of them come before the names. The type is therefore
    // settled by the time the value list is read.
    for (std::string f = flag(in); !f.empty(); f = flag(in)) {
        if (sameName(f, "T")) {
            type = abi::type::kText;
        } else if (sameName(f, "O")) {
            overwrite = true;
        } else if (sameName(f, "Y")) {
            in.expect('=');
            type = static_cast<int>(integer(impl, in));
        } else if (sameName(f, "MARK")) {
            in.expect('=');
            marker = static_cast<int16_t>(integer(impl, in));
        } else if (sameName(f, "N")) {
            in.expect('=');
            in.skipSpace();
            sized = true;
            if (in.peek() == '(') {
                in.next();
                // The loop condition consumes the comma itself, so another pass starts only when
                // one was there. /N=(4,3) pushes 4, then 3, and stops at the parenthesis. The name
                // and value lists below use the same form.
                do {
                    dims.push_back(integer(impl, in));
                    in.skipSpace();
                } while (in.peek() == ',' && (in.next(), true));
                in.expect(')');
            } else {
                dims.push_back(integer(impl, in));
            }
        } else {
            in.fail("Make has no flag /" + f);
        }
    }
    std::vector<std::string> names;
    do {
        in.skipSpace();
        std::string path = in.path();
        if (path.empty()) in.fail("expected a wave name");
        names.push_back(path);
        in.skipSpace();
    } while (in.peek() == ',' && (in.next(), true));
    // The values are parsed once, ahead of any wave, and then copied into every wave named on the
    // line.
    std::vector<double> numbers;
    std::vector<std::string> texts;
    bool values = false;
    in.skipSpace();
    if (in.peek() == '=') {
        in.next();
        in.expect('{');
        values = true;
        do {
            if (type == abi::type::kText) texts.push_back(impl.stringValueLocked(in));
            else numbers.push_back(impl.numberValueLocked(in));
            in.skipSpace();
        } while (in.peek() == ',' && (in.next(), true));
        in.expect('}');
    }
    endOfLine(in);
    QIndex count = static_cast<QIndex>(type == abi::type::kText ? texts.size() : numbers.size());
    // Without /N the value list sets the length, so {1,2,3} makes 3 points; with neither, the wave
    // gets 128. An explicit /N is kept even when a list follows, and the two must then agree.
    if (!sized) dims = {values ? count : 128};
    for (const auto& path : names) {
        std::string name;
        Folder* f = impl.splitPathLocked(path, &name);
        Wave* w = impl.makeWaveLocked(f, name, type, dims, marker, overwrite);
        if (!values) continue;
        // The list is compared with the points of the wave as made, not with a single dimension:
        // /N=(2,3) needs exactly six values. A shorter list is refused rather than padded.
        if (count != w->points) throw HostError(err::kBadDimensions, "the value list does not fill " + name);
        // For a complex type the list holds one number per point and fills only the real parts.
        // Real and imaginary parts alternate in the data, so value 3 goes to slot 6 and slot 7 is
        // left as makeWaveLocked set it.
        for (QIndex i = 0; i < count; ++i) {
            if (type == abi::type::kText) w->text[static_cast<std::size_t>(i)] = texts[static_cast<std::size_t>(i)];
            else if (valueBytes(type)) writeValue(type, w->data(), (type & abi::type::kComplex) ? 2 * i : i, numbers[static_cast<std::size_t>(i)]);
        }
    }
    return 0;
}

// String name [= "text" | = otherString]
int cmdString(Host::Impl& impl, Host&, LineReader& in) {
    Lock lock(impl.mutex);
    in.skipSpace();
    std::string name = in.word();
    if (name.empty()) in.fail("expected a string variable name");
    std::string value;
    in.skipSpace();
    if (in.peek() == '=') {
        in.next();
        value = impl.stringValueLocked(in);
    }
    endOfLine(in);
    // A second String with the same name replaces the old text, and with no "=" it replaces it
    // with an empty one.
    impl.strings[name] = value;
    return 0;
}

// Variable name [= number]
int cmdVariable(Host::Impl& impl, Host&, LineReader& in) {
    Lock lock(impl.mutex);
    in.skipSpace();
    std::string name = in.word();
    if (name.empty()) in.fail("expected a numeric variable name");
    double value = 0;
    in.skipSpace();
    if (in.peek() == '=') {
        in.next();
        value = impl.numberValueLocked(in);
    }
    endOfLine(in);
    // Numbers and strings live in separate maps, so one name can exist in both; Print then shows
    // the number, because it looks there first.
    impl.numbers[name] = value;
    return 0;
}

// Turns an unreadable file into a HostError, so callers can use the bytes without a check of their
// own. An empty file that can be read is a valid result.
std::vector<char> readFile(const std::string& path) {
    std::optional<std::vector<char>> bytes = readFileBytes(path);
    if (!bytes) throw HostError(err::kFileError, "cannot read " + path);
    // Dereferencing the optional gives an lvalue, which a plain return would copy; the move hands
    // over the buffer instead.
    return std::move(*bytes);
}

// LoadText name "file"
int cmdLoadText(Host::Impl& impl, Host&, LineReader& in) {
    Lock lock(impl.mutex);
    in.skipSpace();
    std::string name = in.word();
    if (name.empty()) in.fail("expected a string variable name");
    std::string file = impl.stringValueLocked(in);
    endOfLine(in);
    // The read comes before the assignment, so a file error leaves an existing variable with its
    // old text.
    auto bytes = readFile(filePath(impl, file));
    // Built from a range rather than a C string, so zero bytes inside the file are kept and line
    // ends stay as they are.
    impl.strings[name] = std::string(bytes.begin(), bytes.end());
    return 0;
}

// valueBytes counts one real or imaginary part, hence the factor of 2 for complex: 10 points of
// complex 32-bit floats take 10 * 4 * 2 = 80 bytes. A type without numeric values gives 0, which
// is why loading and saving test the type first.
std::size_t dataBytes(const Wave& w) {
    return static_cast<std::size_t>(w.points) * static_cast<std::size_t>(valueBytes(w.type)) *
           ((w.type & abi::type::kComplex) ? 2 : 1);
}

// LoadWave name "file": the file's raw bytes become the wave's data; sizes must agree.
int cmdLoadWave(Host::Impl& impl, Host&, LineReader& in) {
    Lock lock(impl.mutex);
    Wave& w = waveNamed(impl, in);
    std::string file = impl.stringValueLocked(in);
    endOfLine(in);
    if (!valueBytes(w.type)) throw HostError(err::kBadType, w.name + " holds no numeric data");
    auto bytes = readFile(filePath(impl, file));
    // The sizes must match exactly before a byte is copied, so the copy can't run past the wave's
    // data and a wrong file leaves the wave unchanged.
    if (bytes.size() != dataBytes(w))
        throw HostError(err::kFileError, file + " holds " + std::to_string(bytes.size()) + " bytes, " + w.name +
                                             " " + std::to_string(dataBytes(w)));
    // An empty vector may return a null data pointer, which memcpy must not receive even for a
    // length of 0.
    if (!bytes.empty()) std::memcpy(w.data(), bytes.data(), bytes.size());
    return 0;
}

// SaveWave name "file"
int cmdSaveWave(Host::Impl& impl, Host&, LineReader& in) {
    Lock lock(impl.mutex);
    Wave& w = waveNamed(impl, in);
    std::string file = impl.stringValueLocked(in);
    endOfLine(in);
    if (!valueBytes(w.type)) throw HostError(err::kBadType, w.name + " holds no numeric data");
    std::ofstream f(filePath(impl, file), std::ios::binary);
    f.write(w.data(), static_cast<std::streamsize>(dataBytes(w)));
    // A stream that failed to open stays failed through the write, so this one test also covers a
    // path that can't be opened.
    if (!f) throw HostError(err::kFileError, "cannot write " + file);
    return 0;
}

// Fill name ramp | const <value> | random <seed>
int cmdFill(Host::Impl& impl, Host&, LineReader& in) {
    Lock lock(impl.mutex);
    Wave& w = waveNamed(impl, in);
    in.skipSpace();
    std::string how = in.word();
    if (!valueBytes(w.type)) throw HostError(err::kBadType, w.name + " holds no numeric data");
    bool complex = (w.type & abi::type::kComplex) != 0;
    // Counts parts rather than points: 5 complex points have 10 values. The random branch uses it
    // to fill real and imaginary parts alike.
    QIndex values = w.points * (complex ? 2 : 1);
    if (sameName(how, "ramp") || sameName(how, "const")) {
        double c = sameName(how, "const") ? impl.numberValueLocked(in) : 0;
        endOfLine(in);
        // Ramp and const set the real part and clear the imaginary one, so "const 5" on a complex
        // wave gives 5 + 0i at every point.
        for (QIndex i = 0; i < w.points; ++i) {
            double v = sameName(how, "ramp") ? static_cast<double>(i) : c;
            writeValue(w.type, w.data(), complex ? 2 * i : i, v);
            if (complex) writeValue(w.type, w.data(), 2 * i + 1, 0);
        }
    } else if (sameName(how, "random")) {
        QIndex seed = integer(impl, in);
        endOfLine(in);
        // The standard fixes this generator's sequence, so the same seed gives the same bits on
        // every run. Each part takes exactly one draw whatever its width, and changing that would
        // change the data made from existing seeds.
        std::mt19937_64 gen(static_cast<uint64_t>(seed));
        bool floating = (w.type & ~abi::type::kComplex) == abi::type::kFloat32 ||
                        (w.type & ~abi::type::kComplex) == abi::type::kFloat64;
        int bytes = valueBytes(w.type);
        for (QIndex i = 0; i < values; ++i) {
            uint64_t bits = gen();
            if (floating) {
                // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53
                // for a value from 0 up to but not including 1. A draw with only its highest bit
                // set becomes 2^52 / 2^53 = 0.5.
                writeValue(w.type, w.data(), i, static_cast<double>(bits >> 11) / 9007199254740992.0);
            } else {
                // Integers take the low bytes of the draw, so a 2-byte type gets its lowest 16
                // bits and the whole range of the type can occur.
                std::memcpy(w.data() + i * bytes, &bits, static_cast<std::size_t>(bytes));  // little-endian hosts
            }
        }
    } else {
        in.fail("Fill needs ramp, const <value> or random <seed>");
    }
    return 0;
}

// Print name[, name]: a wave (or one element name[i][j]), a variable or an output variable.
int cmdPrint(Host::Impl& impl, Host&, LineReader& in) {
    Lock lock(impl.mutex);
    // Output is collected and added to the history once at the end, so an unknown name or bad
    // index late in the list prints nothing at all.
    std::string out;
    do {
        in.skipSpace();
        if (in.peek() == '"') {
            out += in.quoted() + "\r";
            // "continue" in a do-while jumps to the condition, not to the top of the body, so
            // spaces must be skipped here for the comma to be seen.
            in.skipSpace();
            continue;
        }
        std::string path = in.path();
        if (path.empty()) in.fail("expected a name");
        ThreadState& t = impl.threadLocked();
        in.skipSpace();
        // One name can match several things. A wave wins, then this thread's output variables,
        // then the host-wide variables, with numbers before strings in both cases.
        if (Wave* w = impl.findWaveLocked(path)) {
            if (in.peek() != '[') {
                out += formatWave(*w);
                continue;
            }
            // The first dimension varies fastest. In a 4 by 3 wave, [2][1] gives 2 * 1 + 1 * 4 =
            // element 6. Indices left out count as 0, so [2] alone is element 2.
            QIndex element = 0, stride = 1;
            for (int d = 0; in.peek() == '['; ++d) {
                in.next();
                QIndex i = integer(impl, in);
                in.expect(']');
                in.skipSpace();
                // The dimension count is tested first, so that an index too many is refused before
                // dims[d] is read for it.
                if (d >= w->usedDims() || i < 0 || i >= w->dims[d])
                    throw HostError(err::kIndexOutOfRange, "index out of range for " + w->name);
                element += i * stride;
                stride *= w->dims[d];
            }
            out += formatElement(*w, element) + "\r";
        } else if (auto n = t.numbers.find(path); n != t.numbers.end()) {
            out += formatNumber(n->second) + "\r";
        } else if (auto s = t.strings.find(path); s != t.strings.end()) {
            out += s->second + "\r";
        } else if (auto gn = impl.numbers.find(path); gn != impl.numbers.end()) {
            out += formatNumber(gn->second) + "\r";
        } else if (auto gs = impl.strings.find(path); gs != impl.strings.end()) {
            out += gs->second + "\r";
        } else {
            throw HostError(err::kUnknownName, "no wave or variable " + path);
        }
    } while (in.peek() == ',' && (in.next(), true));
    endOfLine(in);
    impl.appendHistoryLocked(out);
    return 0;
}

// ShowWave name: where a wave is and what it is, without its values.
int cmdShowWave(Host::Impl& impl, Host&, LineReader& in) {
    Lock lock(impl.mutex);
    Wave& w = waveNamed(impl, in);
    endOfLine(in);
    std::string dims;
    // Joins the sizes as "4 x 3". A wave with no used dimensions leaves the text empty, and the
    // line below then says "0 points".
    for (int d = 0; d < w.usedDims(); ++d) dims += (d ? " x " : "") + std::to_string(w.dims[d]);
    std::string out = w.folder->path() + ":" + w.name + ": " + typeName(w.type) + ", " +
                      (dims.empty() ? "0 points" : dims) + ", ";
    out += w.type == abi::type::kText ? std::to_string(w.points) + " text elements"
                                      : std::to_string(dataBytes(w)) + " bytes of data";
    if (w.marker != abi::kDirectLayoutMarker) out += ", layout marker " + std::to_string(w.marker);
    if (!w.labels.empty()) out += ", " + std::to_string(w.labels.size()) + " dimension labels";
    impl.appendHistoryLocked(out + "\r");
    return 0;
}

// Prints the rest of the line as typed: quotes, commas and variable names are not interpreted.
// Only the one space after the command word is dropped, so further leading spaces stay in the
// output.
int cmdEcho(Host::Impl& impl, Host&, LineReader& in) {
    Lock lock(impl.mutex);
    if (in.peek() == ' ') in.next();
    impl.appendHistoryLocked(in.rest() + "\r");
    return 0;
}

// NewDataFolder [/O] [/S] path
int cmdNewDataFolder(Host::Impl& impl, Host&, LineReader& in) {
    Lock lock(impl.mutex);
    bool overwrite = false, set = false;
    for (std::string f = flag(in); !f.empty(); f = flag(in)) {
        if (sameName(f, "O")) overwrite = true;
        else if (sameName(f, "S")) set = true;
        else in.fail("NewDataFolder has no flag /" + f);
    }
    in.skipSpace();
    std::string path = in.path();
    if (path.empty()) in.fail("expected a data folder path");
    endOfLine(in);
    Folder* f = impl.findFolderLocked(path);
    // /O accepts a folder that already exists and uses it as it is; nothing here empties or
    // recreates it.
    if (f && !overwrite) throw HostError(err::kNameExists, "data folder " + path + " exists");
    if (!f) {
        std::string name;
        Folder* parent = impl.splitPathLocked(path, &name);
        f = impl.newFolderLocked(parent, name);
    }
    // The current folder belongs to the calling thread's state, so /S doesn't move other threads.
    if (set) impl.threadLocked().folder = f;
    return 0;
}

int cmdSetDataFolder(Host::Impl& impl, Host&, LineReader& in) {
    Lock lock(impl.mutex);
    in.skipSpace();
    std::string path = in.path();
    if (path.empty()) in.fail("expected a data folder path");
    endOfLine(in);
    // The lookup throws before the assignment for an unknown path, so the thread then stays in the
    // folder it was in.
    impl.threadLocked().folder = impl.folderOrThrowLocked(path);
    return 0;
}

// The mutex is held to parse and again to report, but not during sendMessage. It isn't recursive,
// so code reached from there that locks it on this thread would otherwise deadlock.
int cmdSendMessage(Host::Impl& impl, Host& host, LineReader& in) {
    int message;
    {
        Lock lock(impl.mutex);
        message = static_cast<int>(integer(impl, in));
        endOfLine(in);
    }
    int64_t result;
    try {
        result = host.sendMessage(message);
    } catch (const std::runtime_error& x) {
        // A runtime_error from sendMessage is reported as kNotLoaded; uncaught here, it would end
        // up in runLine as a syntax error.
        throw HostError(err::kNotLoaded, x.what());
    }
    Lock lock(impl.mutex);
    impl.appendHistoryLocked("message " + std::to_string(message) + " answered " + std::to_string(result) + "\r");
    return 0;
}

// Threads [/R=m] n <line>: the line on n host threads at once, m times on each
// (the threads started once).
int cmdThreads(Host::Impl& impl, Host& host, LineReader& in) {
    QIndex n, repeats = 1;
    {
        Lock lock(impl.mutex);
        for (std::string f = flag(in); !f.empty(); f = flag(in)) {
            if (!sameName(f, "R")) in.fail("Threads has no flag /" + f);
            in.expect('=');
            repeats = integer(impl, in);
            if (repeats < 1) in.fail("Threads /R needs 1 or more runs a thread");
        }
        n = integer(impl, in);
    }
    if (n < 1 || n > 256) in.fail("Threads needs 1 to 256 threads");
    in.skipSpace();
    auto results = host.runOnThreads(static_cast<int>(n), in.rest(), repeats);
    int failed = 0, code = 0;
    std::string first;
    for (const auto& r : results) {
        if (!r.code) continue;
        if (!failed++) {
            code = r.code;
            first = r.error;
        }
    }
    if (failed)
        throw HostError(code, std::to_string(failed) + " of " + std::to_string(n) + " threads failed, the first with " +
                                  first);
    return 0;
}

std::string hexWord(unsigned v) {
    std::ostringstream o;
    // A width applies only to the next item written, so it must follow the "0x" to pad the digits:
    // 31 becomes 0x001F. The local stream keeps the hex setting away from the caller's output.
    o << "0x" << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << v;
    return o.str();
}

// Works without a loaded module too: each part then prints its "none" form or is left out, which
// makes this usable to find out why a load failed.
int cmdShowModule(Host::Impl& impl, Host&, LineReader& in) {
    Lock lock(impl.mutex);
    endOfLine(in);
    std::ostringstream o;
    const LoadReport& r = impl.report;
    std::string version = impl.options.version ? impl.options.version->toString() : "none";
    o << "Module " << (impl.modulePath.empty() ? "(none)" : impl.modulePath) << (impl.library ? "" : " (not loaded)")
      << "\r";
    o << "  host version " << version << ", callbacks "
      << (impl.threadSafeAccepted ? "thread-safe (221 accepted)" : "through the host record") << "\r";
    // These two values are shown only if the library was opened.
    if (r.opened) o << "  ZEBMain returned " << r.zebMainReturn << ", result " << r.result << "\r";
    const ModuleResources& res = impl.resources;
    o << "Resources" << (res.sectionFound ? "" : " (none found)") << "\r";
    for (const auto& e : res.entries) {
        o << "  " << e.type << " " << e.id << ", " << e.data.size() << " bytes";
        if (e.id == abi::kResourceID && e.type == "ZEBI" && res.zebiMinHostVersion)
            o << ": first field " << *res.zebiFirstField << ", minimum host version " << *res.zebiMinHostVersion;
        if (e.id == abi::kResourceID && e.type == "ZEBC") {
            o << ":";
            for (const auto& op : res.operations) o << " " << op.name << " " << hexWord(op.category);
        }
        o << "\r";
        // Message codes start one above kModuleErrorBase, so index 0 in the list is printed as
        // base + 1.
        if (e.id == abi::kResourceID && e.type == "STR#")
            for (std::size_t i = 0; i < res.errorMessages.size(); ++i)
                o << "    " << abi::kModuleErrorBase + 1 + static_cast<int>(i) << " " << quoteText(res.errorMessages[i])
                  << "\r";
    }
    for (const auto& w : r.warnings) o << "  warning: " << w << "\r";
    for (const auto& e : r.errors) o << "  error: " << e << "\r";
    o << "Operations\r";
    // These are the operations the host knows, with their templates and output lists; the names
    // printed under ZEBC come from the module's resources, so the two lists can be compared.
    for (const auto& op : impl.operations) {
        o << "  " << op->name << ": record " << op->recordSize << " bytes, options " << op->options
          << ", numeric output " << quoteText(op->numVarList) << ", string output " << quoteText(op->strVarList) << "\r";
        o << "    " << quoteText(op->templateText) << "\r";
    }
    impl.appendHistoryLocked(o.str());
    return 0;
}

// With no default case, compilers that check enum switches can warn when a new FieldKind is not
// handled. The final return is for values outside the enum.
const char* kindText(FieldKind k) {
    switch (k) {
        case FieldKind::Int32: return "int32";
        case FieldKind::Double: return "double";
        case FieldKind::TextHandle: return "text handle";
        case FieldKind::WaveHandle: return "wave handle";
        case FieldKind::DataFolderAndName: return "data folder handle + name[32]";
        case FieldKind::Pointer: return "pointer";
    }
    return "?";
}

// ShowOperation name: the record layout the host derived from the template.
int cmdShowOperation(Host::Impl& impl, Host&, LineReader& in) {
    Lock lock(impl.mutex);
    in.skipSpace();
    std::string name = in.word();
    endOfLine(in);
    const OperationInfo* op = impl.findOperationLocked(name);
    if (!op) throw HostError(err::kUnknownName, "no operation " + name);
    std::ostringstream o;
    o << op->name << " record, " << op->layout.size() << " bytes\r";
    for (const auto& f : op->layout.fields()) {
        // Unlike the width, left alignment stays in force, so it is switched back after the name
        // to keep the next offset right-aligned. A count above 1 is added as in "int32[3]".
        o << "  " << std::setw(4) << f.offset << "  " << std::left << std::setw(22) << f.name << std::right << " "
          << kindText(f.kind) << (f.count > 1 ? "[" + std::to_string(f.count) + "]" : "") << "\r";
    }
    impl.appendHistoryLocked(o.str());
    return 0;
}

// One signature for every command lets runLine call them through the table. Each returns 0 or
// throws, and takes the mutex itself, so it must be called with the mutex free.
struct Command {
    const char* name;
    int (*run)(Host::Impl&, Host&, LineReader&);
};

// A command can be reached only through its entry here. Names are compared with sameName and the
// first match runs.
const Command kCommands[] = {
    {"Make", cmdMake},
    {"String", cmdString},
    {"Variable", cmdVariable},
    {"LoadText", cmdLoadText},
    {"Fill", cmdFill},
    {"LoadWave", cmdLoadWave},
    {"SaveWave", cmdSaveWave},
    {"Print", cmdPrint},
    {"ShowWave", cmdShowWave},
    {"Echo", cmdEcho},
    {"NewDataFolder", cmdNewDataFolder},
    {"SetDataFolder", cmdSetDataFolder},
    {"SendMessage", cmdSendMessage},
    {"Threads", cmdThreads},
    {"ShowModule", cmdShowModule},
    {"ShowOperation", cmdShowOperation},
};

}  // namespace

// Returns 0 or an error code, with the text in the calling thread's lastError. Blank lines and "#"
// comments succeed and leave lastError alone, as does a line that works, so the text means
// something only after a nonzero result.
int Host::Impl::runLine(Host& host, const std::string& line) {
    LineReader in(line);
    in.skipSpace();
    if (in.atEnd() || in.peek() == '#') return 0;
    std::string name = in.word();
    // Takes the mutex, so it must not be called with it held. The handlers below may use it
    // because unwinding has already released a command's lock by the time they run.
    auto fail = [&](int code, const std::string& why) {
        Lock lock(mutex);
        threadLocked().lastError = why;
        return code;
    };
    if (name.empty()) return fail(err::kSyntax, "expected a command or operation name: " + line);
    const OperationInfo* op;
    {
        Lock lock(mutex);
        // Operations are looked up before commands, so one with a command's name hides that
        // command. The pointer is used after the lock is released, so the operation must stay in
        // place while the line runs.
        op = findOperationLocked(name);
    }
    try {
        if (op) {
            int rc = runOperationLine(*op, in.rest());
            if (rc != 0) {
                // An operation reports failure by its return code, without text, so the message is
                // made from the code here. The lock is taken only after the operation has
                // finished.
                Lock lock(mutex);
                threadLocked().lastError = describeErrorLocked(op->name, rc);
            }
            return rc;
        }
        for (const Command& c : kCommands)
            if (sameName(c.name, name)) return c.run(*this, host, in);
        return fail(err::kUnknownName, name + ": no such operation or command");
    } catch (const HostError& x) {
        // A HostError keeps its own code, which is also added to the text; other standard
        // exceptions are reported as kSyntax.
        return fail(x.code, (op ? op->name : name) + ": " + x.what() + " (error " + std::to_string(x.code) + ")");
    } catch (const std::exception& x) {
        return fail(err::kSyntax, (op ? op->name : name) + ": " + x.what());
    }
}

// Affects later file commands on all threads. No slash is needed at the end, since filePath adds
// one, and an empty directory makes names be used as given.
void Host::setFileDirectory(const std::string& dir) {
    Lock lock(impl_->mutex);
    impl_->fileBase = dir;
}

}  // namespace quorhost
