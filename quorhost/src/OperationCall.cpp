// Running an operation: a command line parsed against the operation's template into
// its runtime-parameter record, then the execute function on the calling thread.
#include "HostImpl.h"
#include "Memory.h"
#include "Parsing.h"

#include <quorhost/HostServices.h>

#include <cstring>

namespace quorhost {

namespace {

// Fills an operation's record from a command line, every field at the place the
// operation's record index gives: no field is looked up by name.
class OperationLineParser {
public:
    OperationLineParser(Host::Impl& impl, const OperationInfo& op, const std::string& args,
                        std::vector<Handle>* texts, std::vector<unsigned char>* record)
        : impl_(impl), op_(op), in_(args), record_(*record), texts_(texts) {}

    void parse() {
        std::vector<bool> seen(op_.parsed.flags.size(), false);
        in_.skipSpace();
        while (in_.peek() == '/') {
            in_.next();
            std::string name = in_.word();
            const int i = op_.index.flag(name);
            if (i < 0) in_.fail("unknown flag /" + name + " for " + op_.name);
            if (seen[static_cast<std::size_t>(i)]) in_.fail("flag /" + name + " given twice");
            seen[static_cast<std::size_t>(i)] = true;
            const TemplateFlag& flag = op_.parsed.flags[static_cast<std::size_t>(i)];
            const ValuesPlace& place = op_.index.flagPlace(i);
            put<int32_t>(place.encountered, 1);
            in_.skipSpace();
            if (in_.peek() == '=') {
                if (flag.params.empty()) in_.fail("flag /" + flag.name + " takes no value");
                in_.next();
                values(flag.params, place, true);
            } else if (!flag.params.empty() && !flag.params.front().optional) {
                in_.fail("flag /" + flag.name + " needs a value");
            }
            in_.skipSpace();
        }
        if (!in_.atEnd()) {
            if (!op_.index.hasMain()) in_.fail("unexpected text \"" + in_.rest() + "\"");
            put<int32_t>(op_.index.mainPlace().encountered, 1);
            values(op_.parsed.mainParams, op_.index.mainPlace(), false);
            in_.skipSpace();
            if (!in_.atEnd()) in_.fail("unexpected text \"" + in_.rest() + "\"");
        }
    }

private:
    template <typename T>
    void put(std::size_t offset, T v) {
        std::memcpy(record_.data() + offset, &v, sizeof v);
    }

    // Values separated by commas, {...} around the parameters of a group. A flag must get
    // all its required values; main parameters may stop early.
    void values(const std::vector<TemplateParam>& params, const ValuesPlace& place, bool isFlag) {
        const std::vector<ValueSlot>& slots = place.slots;
        auto markSet = [&](std::size_t k) { put<int32_t>(place.paramsSet + sizeof(int32_t) * k, 1); };
        std::size_t k = 0;
        while (k < slots.size()) {
            in_.skipSpace();
            const int group = params[slots[k].param].group;
            if (group >= 0) {
                in_.expect('{');
                for (bool first = true; k < slots.size() && params[slots[k].param].group == group; ++k, first = false) {
                    if (!first) in_.expect(',');
                    value(params[slots[k].param], slots[k]);
                    markSet(k);
                }
                in_.expect('}');
            } else {
                value(params[slots[k].param], slots[k]);
                markSet(k);
                ++k;
            }
            in_.skipSpace();
            if (k < slots.size() && in_.peek() == ',') {
                in_.next();
                continue;
            }
            break;
        }
        if (isFlag && k < slots.size() && !params[slots[k].param].optional)
            in_.fail("expected ',' and the value of " + params[slots[k].param].name);
    }

    void value(const TemplateParam& p, const ValueSlot& s) {
        in_.skipSpace();
        switch (p.type) {
            case ParamType::Number: put<double>(s.offset, number()); break;
            case ParamType::String: {
                Handle h = memory::newHostTextHandle(text());
                if (!h) throw HostError(err::kOutOfMemory, "no memory for a text parameter");
                texts_->push_back(h);
                put<Handle>(s.offset, h);
                break;
            }
            case ParamType::Wave: {
                std::string path = in_.path();
                if (path.empty()) in_.fail("expected a wave name for " + p.name);
                Wave* w = impl_.findWaveLocked(path);
                if (!w) throw HostError(err::kUnknownName, "expected a wave name: no wave " + path);
                put<Handle>(s.offset, w->handle);
                break;
            }
            case ParamType::DataFolderAndName: {
                std::string path = in_.path();
                if (path.empty()) in_.fail("expected a name for " + p.name);
                std::string name;
                Folder* f = impl_.splitPathLocked(path, &name);
                if (name.empty() || name.size() >= kDataFolderNameBytes)
                    throw HostError(err::kBadName, "\"" + name + "\" is not a usable name");
                put<Handle>(s.offset, f->handle);
                std::memcpy(record_.data() + s.offset + sizeof(Handle), name.c_str(), name.size() + 1);
                break;
            }
        }
    }

    double number() { return impl_.numberValueLocked(in_); }
    std::string text() { return impl_.stringValueLocked(in_); }

    Host::Impl& impl_;
    const OperationInfo& op_;
    LineReader in_;
    std::vector<unsigned char>& record_;
    std::vector<Handle>* texts_;
};

}  // namespace

double Host::Impl::numberValueLocked(LineReader& in) {
    in.skipSpace();
    double v;
    // Literals are tried first; a word is looked up as a variable only when none is found.
    if (in.numberLiteral(&v)) return v;
    std::string name = in.word();
    if (name.empty()) in.fail("expected a number");
    // A thread's output variable hides a script variable of its name, as Print shows.
    auto& t = threadLocked();
    if (auto it = t.numbers.find(name); it != t.numbers.end()) return it->second;
    if (auto it = numbers.find(name); it != numbers.end()) return it->second;
    throw HostError(err::kUnknownName, "expected a number: no numeric variable " + name);
}

std::string Host::Impl::stringValueLocked(LineReader& in) {
    in.skipSpace();
    if (in.peek() == '"') return in.quoted();
    std::string name = in.word();
    if (name.empty()) in.fail("expected a string");
    auto& t = threadLocked();
    if (auto it = t.strings.find(name); it != t.strings.end()) return it->second;
    if (auto it = strings.find(name); it != strings.end()) return it->second;
    throw HostError(err::kUnknownName, "expected a string: no string variable " + name);
}

// Compares without regard to case and returns the first match in list order, or null.
const OperationInfo* Host::Impl::findOperationLocked(const std::string& name) const {
    for (const auto& op : operations)
        if (sameName(op->name, name)) return op.get();
    return nullptr;
}

int Host::Impl::callOperation(const OperationInfo& op, void* record) {
    const OperationInfo* previous;
    std::uint64_t number;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ThreadState& t = threadLocked();
        if ((op.options & 2) == 0 && std::this_thread::get_id() != mainThread)
            throw HostError(err::kNotMainThread, op.name + " is not thread-safe and cannot run on this thread");
        for (const auto& v : op.numVars) t.numbers.try_emplace(v, 0.0);
        for (const auto& v : op.strVars) t.strings.try_emplace(v);
        previous = t.running;
        t.running = &op;
        number = operationStartedLocked();
    }
    int rc;
    try {
        rc = op.execute(record);
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        threadLocked().running = previous;
        operationEndedLocked(number);
        noteFaultLocked("execute function of " + op.name + " let an exception out");
        throw HostError(err::kUnknownCallback, op.name + " let an exception out");
    }
    std::lock_guard<std::mutex> lock(mutex);
    threadLocked().running = previous;
    operationEndedLocked(number);
    return rc;
}

int Host::Impl::runOperationLine(const OperationInfo& op, const std::string& args) {
    std::vector<Handle> texts;  // the host's text handles: disposed of after the call
    struct Disposer {
        std::vector<Handle>& texts;
        ~Disposer() {
            for (Handle h : texts) DisposeHandle(h);
        }
    } disposer{texts};

    std::vector<unsigned char> record(op.layout.size(), 0);
    bool onMain;
    ThreadState* threadInfo;
    {
        std::lock_guard<std::mutex> lock(mutex);
        onMain = std::this_thread::get_id() == mainThread;
        threadInfo = &threadLocked();
        OperationLineParser(*this, op, args, &texts, &record).parse();
    }
    const int32_t fromFunction = onMain ? 0 : 1, fromMacro = 0;
    // Off the main thread an operation runs as from a thread-safe function: threadInfo set.
    const Handle info = onMain ? nullptr : reinterpret_cast<Handle>(threadInfo);
    std::memcpy(record.data() + op.index.calledFromFunction(), &fromFunction, sizeof fromFunction);
    std::memcpy(record.data() + op.index.calledFromMacro(), &fromMacro, sizeof fromMacro);
    std::memcpy(record.data() + op.index.threadInfo(), &info, sizeof info);
    return callOperation(op, record.data());
}

}  // namespace quorhost
