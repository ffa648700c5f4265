// The Host class: loading the module, messages, and the public face of the host's state.
#include "HostImpl.h"
#include "Memory.h"
#include "Platform.h"

#include <quorhost/HostServices.h>

#include <condition_variable>
#include <cstring>
#include <sstream>

namespace quorhost {

namespace {

// Loads a module, lets it register itself, and gives callers access to the folders, waves,
// variables and history it works with. load opens the library and calls ZEBMain with a host
// record, a block of fields through which module and host exchange messages and results; unload
// takes the module down again. One mutex in Impl guards the shared state and is released before
// module code is entered, which leaves it free for the module's callbacks. The version is also
// kept process-wide under a mutex of its own, because GetQuorFileVersion is called without a Host.
std::mutex gVersionMutex;
std::optional<HostVersion> gActiveVersion = HostVersion{6, 2, 0, 0};

// What the result field holds while a message is delivered: a handler that does not
// answer leaves it there.
constexpr int64_t kUnanswered = 0x5eed;

// Packs a version for comparison with the minimum a module asks for: 6.2.1 becomes 621. No version
// gives 0, which is below any positive minimum.
int versionNumber(const std::optional<HostVersion>& v) {
    return v ? v->major * 100 + v->minor * 10 + v->bugFix : 0;
}

std::string versionText(const std::optional<HostVersion>& v) { return v ? v->toString() : "none"; }

// Copies bytes, so the offset need not be aligned for T. Callers name T explicitly because it
// decides how many bytes of the record are written.
template <typename T>
void put(char* p, std::size_t offset, T v) {
    std::memcpy(p + offset, &v, sizeof v);
}
template <typename T>
T get(const char* p, std::size_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

// The result field is 4 or 8 bytes wide depending on the record layout; a narrow one is
// sign-extended, so negative codes survive.
int64_t readResult(Handle record) {
    return abi::kHostRecord.resultWidth == 8 ? get<int64_t>(*record, abi::kHostRecord.result)
                                             : get<int32_t>(*record, abi::kHostRecord.result);
}

void writeResult(Handle record, int64_t v) {
    if (abi::kHostRecord.resultWidth == 8) put<int64_t>(*record, abi::kHostRecord.result, v);
    else put<int32_t>(*record, abi::kHostRecord.result, static_cast<int32_t>(v));
}

}  // namespace

void setActiveVersion(const std::optional<HostVersion>& v) {
    std::lock_guard<std::mutex> lock(gVersionMutex);
    gActiveVersion = v;
}

std::optional<HostVersion> HostVersion::parse(const std::string& text) {
    if (text == "none") return std::nullopt;
    HostVersion v;
    uint16_t* parts[4] = {&v.major, &v.minor, &v.bugFix, &v.build};
    std::istringstream in(text);
    int n = 0;
    std::string piece;
    while (std::getline(in, piece, '.')) {
        // The digit and length tests stand before stoul so that it cannot throw on bad or overlong
        // input.
        if (n == 4 || piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos ||
            piece.size() > 5 || std::stoul(piece) > 65535)
            return std::nullopt;
        *parts[n++] = static_cast<uint16_t>(std::stoul(piece));
    }
    if (n < 3) return std::nullopt;
    return v;
}

std::string HostVersion::toString() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(bugFix) + "." +
           std::to_string(build);
}

Host::Host(HostOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
    setActiveVersion(impl_->options.version);
    platform::routeAlertsToStandardError(nullptr);
}

// unload locks the mutex itself and therefore has to finish before the lock is taken here. The
// host record outlives the library, and it is unregistered before its memory goes.
Host::~Host() {
    unload();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->hostRecord) {
        unregisterHostRecord(impl_->hostRecord);
        DisposeHandle(impl_->hostRecord);
        impl_->hostRecord = nullptr;
    }
}

// Replaces whatever module was loaded before. Failures do not throw here but end up as errors in
// the returned report, while oddities that do not stop the module become warnings.
LoadReport Host::load(const std::string& modulePath) {
    unload();
    Impl& m = *impl_;
    ModuleResources resources = readModuleResources(modulePath);
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        if (m.hostRecord) {
            unregisterHostRecord(m.hostRecord);
            DisposeHandle(m.hostRecord);
        }
        m.hostRecord = memory::newHostHandle(static_cast<QIndex>(abi::kHostRecordSize));
        // A zeroed record means that no message handler is installed yet and that the result reads
        // 0 unless something sets it.
        std::memset(*m.hostRecord, 0, abi::kHostRecordSize);
        // Must be in place before ZEBMain runs, since this pointer is the module's way back into
        // the host.
        put<abi::CallBackProc>(*m.hostRecord, abi::kHostRecord.callBackProc, &QuorHostCallBack);
        registerHostRecord(m.hostRecord, &m);
        m.report = LoadReport{};
        for (const auto& p : resources.problems) m.report.warnings.push_back("resources: " + p);
        m.resources = std::move(resources);
        m.modulePath = modulePath;
        m.mainThread = std::this_thread::get_id();
        m.threadSafeAccepted = false;
        m.operations.clear();
        m.loading = true;
        // Where the executable's own file fixes the version, the option cannot win. It is
        // overwritten, with a warning, and so stays changed for later loads too.
        const platform::ExecutableVersion fixed = platform::executableVersion();
        if (fixed.fixed && versionText(fixed.version) != versionText(m.options.version)) {
            m.report.warnings.push_back("the module learns the host version from this executable's file: " +
                                        versionText(fixed.version) + ", not " + versionText(m.options.version));
            m.options.version = fixed.version;
        }
    }
    // Published before the library is opened, because opening it can already run the module's
    // initialisers.
    setActiveVersion(m.options.version);

    std::string error;
    void* library = platform::openModule(modulePath, &error);
    auto entry = library ? reinterpret_cast<abi::ZEBMainProc>(platform::moduleSymbol(library, "ZEBMain")) : nullptr;
    // Covers both a library that did not open and one without ZEBMain. Only the second has
    // something to close, and in both cases m.library stays null, so isLoaded reports false.
    if (!entry) {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.report.errors.push_back(library ? "no ZEBMain in " + modulePath : error);
        if (library) platform::closeModule(library);
        m.loading = false;
        return m.report;
    }
    m.library = library;
    platform::routeAlertsToStandardError(library);
    // Runs without the lock, while m.loading is still true.
    int rv = entry(m.hostRecord);

    std::lock_guard<std::mutex> lock(m.mutex);
    m.loading = false;
    LoadReport& r = m.report;
    r.opened = true;
    r.zebMainReturn = rv;
    r.result = readResult(m.hostRecord);
    // A module that reports failure stays open; its code and, if the resources have one, its
    // message go into the errors. Callers should look at the report and not only at isLoaded.
    if (rv != 0 || r.result != 0) {
        std::string text = "ZEBMain returned " + std::to_string(rv) + " with result " + std::to_string(r.result);
        std::string msg = m.resources.moduleErrorText(static_cast<int>(r.result));
        r.errors.push_back(msg.empty() ? text : text + ": " + msg);
    }
    const ModuleResources& res = m.resources;
    if (res.zebiFirstField && *res.zebiFirstField != 4)
        r.warnings.push_back("ZEBI 1100 starts with " + std::to_string(*res.zebiFirstField) + ", expected 4");
    // A module asking for 620 gets this warning from a host of version 6.1.0, which counts as 610.
    // A module without this field is not checked.
    if (res.zebiMinHostVersion && versionNumber(m.options.version) < *res.zebiMinHostVersion)
        r.warnings.push_back("the module asks for host version " + std::to_string(*res.zebiMinHostVersion) +
                             " or later (ZEBI 1100); this host is " + std::to_string(versionNumber(m.options.version)));
    // Compares the operations declared in the resources with those registered during ZEBMain.
    // After a failed start the registered list may be incomplete, so the comparison is skipped.
    // Names must match exactly, including case.
    if (rv == 0 && res.find("ZEBC", abi::kResourceID)) {
        std::vector<std::string> listed, registered;
        for (const auto& e : res.operations) listed.push_back(e.name);
        for (const auto& op : m.operations) registered.push_back(op->name);
        auto contains = [](const std::vector<std::string>& v, const std::string& s) {
            for (const auto& x : v)
                if (x == s) return true;
            return false;
        };
        for (const auto& n : listed)
            if (!contains(registered, n)) r.warnings.push_back("ZEBC 1100 lists " + n + ", which was not registered");
        for (const auto& n : registered)
            if (!contains(listed, n)) r.warnings.push_back(n + " was registered but ZEBC 1100 does not list it");
        // Order is compared only when the counts agree: A, B listed but B, A registered gives this
        // one warning and none of those above.
        if (listed != registered && listed.size() == registered.size())
            r.warnings.push_back("ZEBC 1100 lists the operations in another order than they were registered");
    }
    return r;
}

// Detaches the library pointer under the lock and closes the library after releasing it, as
// closing can run the module's own teardown code. With nothing loaded there is nothing to close,
// so repeated calls do no harm.
void Host::unload() {
    void* library;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        library = impl_->library;
        impl_->library = nullptr;
        impl_->operations.clear();
        // After this sendMessage finds no handler, instead of a pointer into code that is about to
        // be unmapped.
        if (impl_->hostRecord) put<abi::EntryProc>(*impl_->hostRecord, abi::kHostRecord.entryProc, nullptr);
    }
    if (library) platform::closeModule(library);
}

bool Host::isLoaded() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->library != nullptr;
}

// Refers to the live report, which the next load overwrites; copy it to keep it.
const LoadReport& Host::loadReport() const { return impl_->report; }
const ModuleResources& Host::resources() const { return impl_->resources; }
Handle Host::hostRecord() const { return impl_->hostRecord; }

bool Host::threadSafeCallbacks() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->threadSafeAccepted;
}

// Writes the message and a filler into the record, calls the module's handler and reads back what
// it left. A handler that sets no result makes this return the filler, 0x5eed or 24301. Throws if
// no module is loaded or no handler is installed.
int64_t Host::sendMessage(int message) {
    abi::EntryProc entry;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (!impl_->library || !impl_->hostRecord) throw std::runtime_error("no module loaded");
        entry = get<abi::EntryProc>(*impl_->hostRecord, abi::kHostRecord.entryProc);
        if (!entry) throw std::runtime_error("the module installed no message handler");
        put<int16_t>(*impl_->hostRecord, abi::kHostRecord.message, static_cast<int16_t>(message));
        writeResult(impl_->hostRecord, kUnanswered);
    }
    // Called through the copied pointer with the lock released, so the handler can use callbacks
    // while it works.
    entry();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return readResult(impl_->hostRecord);
}

// Changes this host's option only; the process-wide version follows when load publishes it.
void Host::setVersion(std::optional<HostVersion> version) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->options.version = version;
}

void Host::setAcceptThreadSafe(bool accept) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->options.acceptThreadSafe = accept;
}

std::vector<std::string> Host::operationNames() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<std::string> names;
    for (const auto& op : impl_->operations) names.push_back(op->name);
    return names;
}

// Null when there is no such operation. Do not keep the pointer across load or unload, which both
// clear the list of operations.
const OperationInfo* Host::operation(const std::string& name) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->findOperationLocked(name);
}

int Host::run(const std::string& line) { return impl_->runLine(*this, line); }

// Returns 0 or an error code, and for every nonzero code returned from here the calling thread's
// lastError gets a text. A HostError is turned into its code, while other exceptions pass through.
int Host::runOperation(const std::string& name, void* record) {
    const OperationInfo* op = operation(name);
    // Takes the mutex itself, so it must not be called with the lock held.
    auto fail = [&](int code, const std::string& why) {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->threadLocked().lastError = why;
        return code;
    };
    if (!op) return fail(err::kUnknownName, "no operation " + name);
    try {
        int rc = impl_->callOperation(*op, record);
        if (rc != 0) {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            impl_->threadLocked().lastError = impl_->describeErrorLocked(op->name, rc);
        }
        return rc;
    } catch (const HostError& x) {
        return fail(x.code, op->name + ": " + x.what());
    }
}

// Unlike runOperation, this reports an unknown name by throwing, as there is no layout to build a
// record from.
ParamRecord Host::newRecord(const std::string& name) const {
    const OperationInfo* op = operation(name);
    if (!op) throw std::out_of_range("no operation " + name);
    return ParamRecord(op->layout);
}

std::vector<ThreadResult> Host::runOnThreads(int n, const std::string& line, QIndex repeats) {
    Folder* folder;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        folder = impl_->threadLocked().folder;
    }
    std::vector<ThreadResult> results(static_cast<std::size_t>(n > 0 ? n : 0));
    // The threads start their runs together, once every one of them is up.
    std::mutex startMutex;
    std::condition_variable allStarted;
    std::size_t started = 0;
    std::vector<std::thread> workers;
    for (auto& result : results) {
        workers.emplace_back([&, folder] {
            {
                std::lock_guard<std::mutex> lock(impl_->mutex);
                impl_->threadLocked().folder = folder;
            }
            {
                std::unique_lock<std::mutex> lock(startMutex);
                if (++started == results.size()) allStarted.notify_all();
                allStarted.wait(lock, [&] { return started == results.size(); });
            }
            for (QIndex r = 0; r < repeats && result.code == 0; ++r) {
                result.code = run(line);
                ++result.runs;
            }
            std::lock_guard<std::mutex> lock(impl_->mutex);
            ThreadState& t = impl_->threadLocked();
            result.error = result.code ? t.lastError : std::string();
            result.numbers.insert(t.numbers.begin(), t.numbers.end());
            result.strings.insert(t.strings.begin(), t.strings.end());
            impl_->threads.erase(std::this_thread::get_id());
        });
    }
    for (auto& w : workers) w.join();
    return results;
}

std::string Host::lastError() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->threadLocked().lastError;
}

std::string Host::describeError(const std::string& operation, int code) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->describeErrorLocked(operation, code);
}

// Gives "Fit: error 5" for an operation named Fit, followed by a colon and the module's own
// message if its resources have one for that code.
std::string Host::Impl::describeErrorLocked(const std::string& operation, int code) const {
    std::string text = operation + ": error " + std::to_string(code);
    std::string message = resources.moduleErrorText(code);
    return message.empty() ? text : text + ": " + message;
}

// ---- data folders and waves ----------------------------------------------------------

Handle Host::newDataFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    try {
        // An existing folder is returned as it is. Otherwise only the last part is created:
        // "root:a:b" needs root:a to exist and throws if it does not.
        if (Folder* f = impl_->findFolderLocked(path)) return f->handle;
        std::string name;
        Folder* parent = impl_->splitPathLocked(path, &name);
        return impl_->newFolderLocked(parent, name)->handle;
    } catch (const HostError& x) {
        throw std::runtime_error(x.what());
    }
}

// Each thread has its own current folder, so this affects only relative paths used by the calling
// thread.
void Host::setDataFolder(const std::string& path) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Folder* f = impl_->findFolderLocked(path);
    if (!f) throw std::runtime_error("no data folder " + path);
    impl_->threadLocked().folder = f;
}

std::string Host::currentDataFolder() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->threadLocked().folder->path();
}

Handle Host::dataFolder(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Folder* f = impl_->findFolderLocked(path);
    return f ? f->handle : nullptr;
}

Handle Host::makeWave(const std::string& path, int type, const std::vector<QIndex>& dims, int16_t marker) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    try {
        std::string name;
        Folder* f = impl_->splitPathLocked(path, &name);
        // The true allows overwriting: remaking an existing wave returns the same handle with
        // zeroed contents.
        return impl_->makeWaveLocked(f, name, type, dims, marker, true)->handle;
    } catch (const HostError& x) {
        throw std::runtime_error(x.what());
    }
}

Handle Host::wave(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Wave* w = impl_->findWaveLocked(path);
    return w ? w->handle : nullptr;
}

namespace {
// The caller must hold the mutex and keep it for as long as it uses the returned reference.
Wave& knownWave(const Host::Impl& impl, Handle h) {
    Wave* w = impl.waveOfLocked(h);
    if (!w) throw std::runtime_error("not a wave of this host");
    return *w;
}
// Counts whole elements, so a complex number is one element here, although it takes two components
// in memory.
void checkElement(const Wave& w, QIndex element) {
    if (element < 0 || element >= w.points) throw std::out_of_range("element out of range");
}
}  // namespace

// Returns a copy that later changes to the wave do not affect; dims holds only the dimensions in
// use.
WaveInfo Host::waveInfo(Handle h) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Wave& w = knownWave(*impl_, h);
    WaveInfo info;
    info.name = w.name;
    info.path = w.folder->path() + ":" + w.name;
    info.type = w.type;
    info.marker = w.marker;
    info.dims.assign(w.dims, w.dims + w.usedDims());
    info.points = w.points;
    return info;
}

// The pointer leads into the wave's current block. Remaking the wave moves its values to a new
// block, so fetch the pointer again afterwards.
void* Host::waveData(Handle h) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return knownWave(*impl_, h).data();
}

double Host::numericValue(Handle h, QIndex element, int part) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Wave& w = knownWave(*impl_, h);
    checkElement(w, element);
    // A text wave passes the element check but has no values in its block, so the type must be
    // tested before reading.
    if (!valueBytes(w.type)) throw std::runtime_error("wave " + w.name + " is not numeric");
    bool complex = (w.type & abi::type::kComplex) != 0;
    // In a complex wave element 3 has its parts at indexes 6 and 7, and any nonzero part selects
    // the imaginary one. For a real wave part is ignored.
    return readValue(w.type, w.data(), complex ? element * 2 + (part ? 1 : 0) : element);
}

// Integer waves store a rounded and clamped value, as writeValue describes, so reading it back may
// give a different number.
void Host::setNumericValue(Handle h, QIndex element, double value, int part) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Wave& w = knownWave(*impl_, h);
    checkElement(w, element);
    if (!valueBytes(w.type)) throw std::runtime_error("wave " + w.name + " is not numeric");
    bool complex = (w.type & abi::type::kComplex) != 0;
    writeValue(w.type, w.data(), complex ? element * 2 + (part ? 1 : 0) : element, value);
}

std::string Host::textElement(Handle h, QIndex element) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Wave& w = knownWave(*impl_, h);
    checkElement(w, element);
    if (w.type != abi::type::kText) throw std::runtime_error("wave " + w.name + " is not a text wave");
    return w.text[static_cast<std::size_t>(element)];
}

void Host::setTextElement(Handle h, QIndex element, const std::string& text) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Wave& w = knownWave(*impl_, h);
    checkElement(w, element);
    if (w.type != abi::type::kText) throw std::runtime_error("wave " + w.name + " is not a text wave");
    w.text[static_cast<std::size_t>(element)] = text;
}

// The dimension and element are not checked; whatever has no label gives an empty string.
std::string Host::dimensionLabel(Handle h, int dim, QIndex element) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    Wave& w = knownWave(*impl_, h);
    auto it = w.labels.find({dim, element});
    return it == w.labels.end() ? std::string() : it->second;
}

// ---- variables ---------------------------------------------------------------------

void Host::setString(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->strings[name] = value;
}

std::optional<std::string> Host::string(const std::string& name) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->strings.find(name);
    if (it == impl_->strings.end()) return std::nullopt;
    return it->second;
}

void Host::setNumber(const std::string& name, double value) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->numbers[name] = value;
}

std::optional<double> Host::number(const std::string& name) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->numbers.find(name);
    if (it == impl_->numbers.end()) return std::nullopt;
    return it->second;
}

// Output variables belong to the calling thread, unlike those of number and string, which all
// threads share. Another thread asking for the same name finds only its own value.
std::optional<double> Host::outputNumber(const std::string& name) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto& t = impl_->threadLocked();
    auto it = t.numbers.find(name);
    if (it == t.numbers.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> Host::outputString(const std::string& name) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto& t = impl_->threadLocked();
    auto it = t.strings.find(name);
    if (it == t.strings.end()) return std::nullopt;
    return it->second;
}

void Host::setOutputNumber(const std::string& name, double value) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->threadLocked().numbers[name] = value;
}

void Host::setOutputString(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->threadLocked().strings[name] = value;
}

// ---- history and inspection --------------------------------------------------------

std::string Host::history() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->historyText;
}

// history takes the lock for its copy, so none may be held here. Empty lines are kept, and so is a
// last line without a carriage return: "a\r\rb" gives "a", "" and "b".
std::vector<std::string> Host::historyLines() const {
    std::vector<std::string> lines;
    std::string text = history(), cur;
    for (char c : text) {
        if (c == '\r') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// Returns what was added since the previous call and moves the mark to the end; history still
// returns the full text.
std::string Host::takeHistory() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::string fresh = impl_->historyText.substr(impl_->historyTaken);
    impl_->historyTaken = impl_->historyText.size();
    return fresh;
}

void Host::clearHistory() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->historyText.clear();
    // The mark must go back together with the text: substr throws when its start lies beyond the
    // end.
    impl_->historyTaken = 0;
}

std::vector<CallbackLogEntry> Host::callbackLog() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return {impl_->log.begin(), impl_->log.end()};
}

std::size_t Host::retiredWaveBlocks() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->retiredAllocations.size();
}

void Host::clearCallbackLog() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->log.clear();
}

void Host::failCallback(int number, int code, int nth) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // There is one entry per callback number, so a second call for the same number replaces the
    // first. A negative nth is stored as 0.
    impl_->callbackFaults[number] = Impl::CallbackFault{code, nth > 0 ? nth : 0};
}

void Host::clearCallbackFaults() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->callbackFaults.clear();
}

std::vector<std::string> Host::protocolFaults() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->faults;
}

void Host::clearProtocolFaults() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->faults.clear();
}

}  // namespace quorhost

// Has C linkage so that it can be looked up by its plain name. Returns 1 and fills major, minor,
// bug fix and build, or returns 0 and leaves parts untouched when no version is active or parts is
// null.
extern "C" int GetQuorFileVersion(uint16_t parts[4]) {
    std::lock_guard<std::mutex> lock(quorhost::gVersionMutex);
    if (!quorhost::gActiveVersion || !parts) return 0;
    parts[0] = quorhost::gActiveVersion->major;
    parts[1] = quorhost::gActiveVersion->minor;
    parts[2] = quorhost::gActiveVersion->bugFix;
    parts[3] = quorhost::gActiveVersion->build;
    return 1;
}
