// Running an operation: a command line parsed against the operation's template into
// its runtime-parameter record, then the execute function on the calling thread.
#include "HostImpl.h"
#include "Memory.h"
#include "Parsing.h"

#include <quorhost/HostServices.h>

namespace quorhost {

namespace {

// One value position of a flag or of the main parameters.
struct Slot {
    const TemplateParam* param;
    int index;  // element of an array parameter
};

// Flattens array parameters: one with count 3 followed by one with count 1 gives four slots. The
// slots point into params, which must therefore outlive them.
std::vector<Slot> slotsOf(const std::vector<TemplateParam>& params) {
    std::vector<Slot> out;
    for (const auto& p : params)
        for (int i = 0; i < p.count; ++i) out.push_back({&p, i});
    return out;
}

// Reads flags first, then main parameters, and fills the record as it goes. The caller must hold
// the host's mutex, because names are resolved through the ...Locked routines. An instance serves
// for one parse, which moves the record out.
class OperationLineParser {
public:
    OperationLineParser(Host::Impl& impl, const OperationInfo& op, const std::string& args,
                        std::vector<Handle>* texts)
        : impl_(impl), op_(op), in_(args), record_(op.layout), texts_(texts) {}

    ParamRecord parse() {
        std::vector<bool> seen(op_.parsed.flags.size(), false);
        in_.skipSpace();
        while (in_.peek() == '/') {
            in_.next();
            std::string name = in_.word();
            std::size_t i = 0;
            while (i < op_.parsed.flags.size() && !sameName(op_.parsed.flags[i].name, name)) ++i;
            // The lookup below relies on fail not returning, since i would index past the last
            // flag.
            if (i == op_.parsed.flags.size()) in_.fail("unknown flag /" + name + " for " + op_.name);
            if (seen[i]) in_.fail("flag /" + name + " given twice");
            seen[i] = true;
            const TemplateFlag& flag = op_.parsed.flags[i];
            record_.setInt(flag.name + "FlagEncountered", 1);
            in_.skipSpace();
            if (in_.peek() == '=') {
                if (flag.params.empty()) in_.fail("flag /" + flag.name + " takes no value");
                in_.next();
                values(flag.params, flag.name + "FlagParamsSet", true);
            } else if (!flag.params.empty() && !flag.params.front().optional) {
                // Only the first parameter decides whether a bare flag is accepted; if it is
                // optional, the encountered field alone is set.
                in_.fail("flag /" + flag.name + " needs a value");
            }
            in_.skipSpace();
        }
        if (!in_.atEnd()) {
            const auto& main = op_.parsed.mainParams;
            if (main.empty()) in_.fail("unexpected text \"" + in_.rest() + "\"");
            // The fields for the main parameters take their names from the first one, however many
            // follow.
            record_.setInt(main.front().name + "Encountered", 1);
            values(main, main.front().name + "ParamsSet", false);
            in_.skipSpace();
            if (!in_.atEnd()) in_.fail("unexpected text \"" + in_.rest() + "\"");
        }
        return std::move(record_);
    }

private:
    // Values separated by commas, {...} around the parameters of a group. A flag must get
    // all its required values; main parameters may stop early.
    void values(const std::vector<TemplateParam>& params, const std::string& setField, bool isFlag) {
        // k counts slots over the whole list, and the set field is indexed by it. With a and b in
        // one group and c outside, "{1,2},3" sets elements 0, 1 and 2; "{1,2}" stops with k at 2.
        auto slots = slotsOf(params);
        std::size_t k = 0;
        while (k < slots.size()) {
            in_.skipSpace();
            int group = slots[k].param->group;
            if (group >= 0) {
                in_.expect('{');
                // Runs to the end of the group, so a group cannot be left half filled: a missing
                // value meets expect(',') instead of '}'.
                for (bool first = true; k < slots.size() && slots[k].param->group == group; ++k, first = false) {
                    if (!first) in_.expect(',');
                    value(slots[k]);
                    record_.setInt(setField, 1, static_cast<int>(k));
                }
                in_.expect('}');
            } else {
                value(slots[k]);
                record_.setInt(setField, 1, static_cast<int>(k));
                ++k;
            }
            in_.skipSpace();
            // A comma after the last slot is not consumed; after main parameters, parse then
            // reports it as unexpected text.
            if (k < slots.size() && in_.peek() == ',') {
                in_.next();
                continue;
            }
            break;
        }
        if (isFlag && k < slots.size() && !slots[k].param->optional)
            in_.fail("expected ',' and the value of " + slots[k].param->name);
    }

    void value(const Slot& s) {
        in_.skipSpace();
        const TemplateParam& p = *s.param;
        switch (p.type) {
            case ParamType::Number: record_.setDouble(p.name, number(), s.index); break;
            case ParamType::String: {
                Handle h = memory::newHostTextHandle(text());
                if (!h) throw HostError(err::kOutOfMemory, "no memory for a text parameter");
                // Noted at once, so the handle is disposed of even if a later part of the line
                // fails to parse.
                texts_->push_back(h);
                record_.setHandle(p.name, h, s.index);
                break;
            }
            case ParamType::Wave: {
                std::string path = in_.path();
                if (path.empty()) in_.fail("expected a wave name for " + p.name);
                Wave* w = impl_.findWaveLocked(path);
                if (!w) throw HostError(err::kUnknownName, "expected a wave name: no wave " + path);
                // This is the wave's own handle, not a copy; it stays out of texts_, as the
                // disposer would otherwise free a wave still in use.
                record_.setHandle(p.name, w->handle, s.index);
                break;
            }
            case ParamType::DataFolderAndName: {
                std::string path = in_.path();
                if (path.empty()) in_.fail("expected a name for " + p.name);
                std::string name;
                Folder* f = impl_.splitPathLocked(path, &name);
                // Only the folder has to exist; the last name is not looked up, so it may be that
                // of something yet to be made.
                if (name.empty() || name.size() >= kDataFolderNameBytes)
                    throw HostError(err::kBadName, "\"" + name + "\" is not a usable name");
                record_.setDataFolderAndName(p.name, f->handle, name);
                break;
            }
        }
    }

    double number() { return impl_.numberValueLocked(in_); }
    std::string text() { return impl_.stringValueLocked(in_); }

    Host::Impl& impl_;
    const OperationInfo& op_;
    LineReader in_;
    ParamRecord record_;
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

// Call without the mutex held: it is taken here before and after the execute function. In between
// it must be free, since callbacks are served under it and std::mutex cannot be locked twice by
// one thread.
int Host::Impl::callOperation(const OperationInfo& op, void* record) {
    const OperationInfo* previous;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ThreadState& t = threadLocked();
        // Refused before running and operationsRunning change, so this throw has nothing to undo.
        if ((op.options & 2) == 0 && std::this_thread::get_id() != mainThread)
            throw HostError(err::kNotMainThread, op.name + " is not thread-safe and cannot run on this thread");
        // emplace adds only missing variables: a V_ value of 5 from an earlier run is still 5 when
        // execute starts.
        for (const auto& v : op.numVars) t.numbers.emplace(v, 0.0);
        for (const auto& v : op.strVars) t.strings.emplace(v, std::string());
        // Restored on both ways out, so an operation started from within another on this thread
        // gives the outer one back.
        previous = t.running;
        t.running = &op;
        ++operationsRunning;
    }
    int rc;
    try {
        rc = op.execute(record);
    } catch (...) {
        // Module exceptions end here and become a HostError. This path must also end the
        // operation, or the running count would stay raised and retired wave blocks would not be
        // freed.
        std::lock_guard<std::mutex> lock(mutex);
        threadLocked().running = previous;
        operationEndedLocked();
        noteFaultLocked("execute function of " + op.name + " let an exception out");
        throw HostError(err::kUnknownCallback, op.name + " let an exception out");
    }
    std::lock_guard<std::mutex> lock(mutex);
    threadLocked().running = previous;
    operationEndedLocked();
    return rc;
}

int Host::Impl::runOperationLine(const OperationInfo& op, const std::string& args) {
    // Declared before the disposer, which refers to it and is destroyed first. Handles are thus
    // released after a normal return or a throw, and the execute function must not dispose of them
    // itself.
    std::vector<Handle> texts;  // the host's text handles: disposed of after the call
    struct Disposer {
        std::vector<Handle>& texts;
        ~Disposer() {
            for (Handle h : texts) DisposeHandle(h);
        }
    } disposer{texts};

    bool onMain;
    ThreadState* threadInfo;
    // The lock covers parsing only and is released when the lambda returns, because callOperation
    // locks the same mutex.
    ParamRecord record = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        onMain = std::this_thread::get_id() == mainThread;
        // The pointer is used after the lock is gone; std::map does not move an entry when others
        // are added.
        threadInfo = &threadLocked();
        return OperationLineParser(*this, op, args, &texts).parse();
    }();
    record.setInt("calledFromFunction", onMain ? 0 : 1);
    record.setInt("calledFromMacro", 0);
    // Off the main thread an operation runs as from a thread-safe function: threadInfo set.
    record.setHandle("threadInfo", onMain ? nullptr : reinterpret_cast<Handle>(threadInfo));
    // The record is a local that lasts just for this call, so the execute function must not keep
    // its address.
    return callOperation(op, record.data());
}

}  // namespace quorhost
