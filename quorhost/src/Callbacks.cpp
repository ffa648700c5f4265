// The host's callback entry: tells the two callback methods apart, logs every
// callback, applies injected faults and serves each callback number.
#include "HostImpl.h"
#include "Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quorhost {

namespace {

// Guards the map from host records to hosts. The callback entry holds it just for the lookup and
// releases it before taking the host's own mutex.
std::mutex gRegistryMutex;
std::unordered_map<Handle, Host::Impl*>& registry() {
    // Allocated once and never freed, so the map still exists if a host is destroyed, or a module
    // calls back, while static objects are being torn down at exit.
    static auto* m = new std::unordered_map<Handle, Host::Impl*>;
    return *m;
}

template <typename T>
T get(const char* p, std::size_t offset) {
    // Record fields are packed to 2 bytes and can be misaligned for their type, such as the 8-byte
    // result at offset 6. Copying bytes avoids a misaligned access; put does the same for writes.
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

template <typename T>
void put(char* p, std::size_t offset, T v) {
    std::memcpy(p + offset, &v, sizeof v);
}

// Number of arguments each callback takes.
int expectedItems(int number) {
    switch (number) {
        case abi::cb::kZEBNotice:
        case abi::cb::kWaveType:
        case abi::cb::kWavePoints:
        case abi::cb::kWaveData:
        case abi::cb::kThreadSafeCallbacks: return 1;
        case abi::cb::kWaveName:
        case abi::cb::kMDGetDPDataFromNumericWave:
        case abi::cb::kSetOperationNumVar:
        case abi::cb::kSetOperationStrVar: return 2;
        case abi::cb::kMDGetWaveDimensions:
        case abi::cb::kMDGetNumericWavePointValue:
        case abi::cb::kMDSetTextWavePointValue: return 3;
        case abi::cb::kMDSetDimensionLabel: return 4;
        case abi::cb::kMDMakeWave:
        case abi::cb::kRegisterOperation: return 6;
        default: return -1;
    }
}

// Dimensions as the callback path reports them: a zero-point wave has one of size 0.
int callbackDims(const Wave& w) { return w.usedDims() == 0 ? 1 : w.usedDims(); }

// Element number of an index array, checked against each dimension.
QIndex elementOf(const Wave& w, const QIndex* idx) {
    if (!idx) throw HostError(err::kIndexOutOfRange, "null index array");
    QIndex element = 0, stride = 1;
    // The first dimension varies fastest: with sizes {3, 4}, index {2, 1} is element 2 + 1 * 3 =
    // 5. Each index is checked against its own dimension, so {3, 0} is refused although element 3
    // exists. A zero-point wave is checked as one dimension of size 0, which refuses every index.
    for (int d = 0; d < callbackDims(w); ++d) {
        if (idx[d] < 0 || idx[d] >= w.dims[d]) throw HostError(err::kIndexOutOfRange, "index out of range");
        element += idx[d] * stride;
        stride *= w.dims[d];
    }
    return element;
}

// Callers run this before readValue. The types are compared as whole values; text is code 0, so no
// bit test could find it.
void checkNumeric(const Wave& w) {
    if (w.type == abi::type::kKind256 || w.type == abi::type::kKind16384)
        throw HostError(err::kNonNumericKind, "wave " + w.name + " has no numeric data");
    if (w.type == abi::type::kText) throw HostError(err::kTextWaveNumeric, "wave " + w.name + " is a text wave");
}

// Splits at semicolons, trims spaces around each name and drops empty pieces: "V_a; V_b ;;" gives
// "V_a" and "V_b". The terminating zero counts as a separator too, so the last name needs no
// semicolon. A null list gives no names.
std::vector<std::string> splitList(const char* list) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = list ? list : ""; ; ++p) {
        if (*p == ';' || *p == '\0') {
            while (!cur.empty() && cur.back() == ' ') cur.pop_back();
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            if (*p == '\0') break;
        } else if (!(cur.empty() && *p == ' ')) {
            cur += *p;
        }
    }
    return out;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    for (const auto& n : names)
        if (sameName(n, name)) return true;
    return false;
}

}  // namespace

void registerHostRecord(Handle record, Host::Impl* impl) {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    registry()[record] = impl;
}

void unregisterHostRecord(Handle record) {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    registry().erase(record);
}

extern "C" intptr_t QuorHostCallBack(void* arg) {
    Host::Impl* impl = nullptr;
    bool classic = false;
    Handle hostRecord = nullptr;
    {
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        auto it = registry().find(static_cast<Handle>(arg));
        if (it != registry().end()) {
            impl = it->second;
            classic = true;
            hostRecord = it->first;
        } else if (arg) {
            hostRecord = get<Handle>(static_cast<const char*>(arg), abi::kThreadSafeRecord.hostRecord);
            auto found = registry().find(hostRecord);
            if (found != registry().end()) impl = found->second;
        }
    }
    if (!impl) {
        std::fprintf(stderr, "quorhost: callback with an argument that is neither a host record nor a "
                             "thread-safe record of a live host (%p)\n", arg);
        return err::kBadHandle;
    }

    CallbackLogEntry e;
    e.thread = std::this_thread::get_id();
    intptr_t items[abi::kHostRecordItemCapacity] = {};
    char* rec = classic ? *hostRecord : static_cast<char*>(arg);
    bool itemsOk = true;
    if (classic) {
        e.number = get<int16_t>(rec, abi::kHostRecord.message);
        e.numItems = get<int16_t>(rec, abi::kHostRecord.numItems);
        e.resultAtCall = abi::kHostRecord.resultWidth == 8 ? get<int64_t>(rec, abi::kHostRecord.result)
                                                           : get<int32_t>(rec, abi::kHostRecord.result);
        itemsOk = e.numItems >= 0 && e.numItems <= abi::kHostRecordItemCapacity;
        for (int i = 0; itemsOk && i < e.numItems; ++i)
            items[i] = get<intptr_t>(rec, abi::kHostRecord.items + i * abi::kSlot);
    } else {
        e.threadSafe = true;
        e.recordVersionOk = get<int32_t>(rec, abi::kThreadSafeRecord.recordVersion) == abi::kThreadSafeRecordVersion;
        for (int i = 0; i < abi::kThreadSafeReservedWords; ++i)
            e.reservedZero = e.reservedZero && get<intptr_t>(rec, abi::kThreadSafeRecord.reserved + i * abi::kSlot) == 0;
        e.number = get<int32_t>(rec, abi::kThreadSafeRecord.message);
        e.numItems = get<int32_t>(rec, abi::kThreadSafeRecord.numItems);
        auto* itemsPtr = get<const intptr_t*>(rec, abi::kThreadSafeRecord.itemsPtr);
        itemsOk = e.numItems >= 0 && e.numItems <= abi::kHostRecordItemCapacity && (itemsPtr || e.numItems == 0);
        for (int i = 0; itemsOk && i < e.numItems; ++i) items[i] = itemsPtr[i];
    }
    if (itemsOk) e.items.assign(items, items + e.numItems);

    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        e.onMainThread = e.thread == impl->mainThread;
        std::string tag = "callback " + std::to_string(e.number) + ": ";
        if (classic && impl->threadSafeAccepted)
            impl->noteFaultLocked(tag + "sent through the host record after the thread-safe method was accepted");
        if (!classic && !impl->threadSafeAccepted)
            impl->noteFaultLocked(tag + "thread-safe record before callback 221 was accepted");
        if (!e.recordVersionOk) impl->noteFaultLocked(tag + "thread-safe record without version 1000");
        if (!e.reservedZero) impl->noteFaultLocked(tag + "thread-safe record with nonzero reserved words");

        auto fault = impl->callbackFaults.find(e.number);
        bool injected = false;
        if (fault != impl->callbackFaults.end()) {
            if (fault->second.nth == 0) {
                injected = true;
                e.result = fault->second.code;
            } else if (--fault->second.nth == 0) {
                injected = true;
                e.result = fault->second.code;
                impl->callbackFaults.erase(fault);
            }
        }
        if (!injected) {
            if (!itemsOk) {
                impl->noteFaultLocked(tag + "argument count " + std::to_string(e.numItems) + " out of range");
                e.result = err::kUnknownCallback;
            } else if (expectedItems(e.number) < 0) {
                impl->noteFaultLocked(tag + "not a callback this host serves");
                e.result = err::kUnknownCallback;
            } else if (e.numItems != expectedItems(e.number)) {
                impl->noteFaultLocked(tag + std::to_string(e.numItems) + " arguments, expected " +
                                      std::to_string(expectedItems(e.number)));
                e.result = err::kUnknownCallback;
            } else {
                try {
                    e.result = impl->serveLocked(e.number, items, e.numItems);
                } catch (const HostError& x) {
                    e.result = x.code;
                }
            }
        }
        impl->log.push_back(e);
        if (impl->log.size() > Host::kCallbackLogEntries) impl->log.pop_front();
    }

    if (classic) {
        if (abi::kHostRecord.resultWidth == 8) put<int64_t>(*hostRecord, abi::kHostRecord.result, e.result);
        else put<int32_t>(*hostRecord, abi::kHostRecord.result, static_cast<int32_t>(e.result));
    } else {
        put<intptr_t>(rec, abi::kThreadSafeRecord.result, e.result);
    }
    return e.result;
}

intptr_t Host::Impl::serveLocked(int number, const intptr_t* items, int) {
    auto text = [&](int i) { return reinterpret_cast<const char*>(items[i]); };
    auto handle = [&](int i) { return reinterpret_cast<Handle>(items[i]); };
    auto tag = "callback " + std::to_string(number) + ": ";
    // A wave argument the callback needs: null and foreign handles are refused and noted.
    auto waveArg = [&](int i) -> Wave& {
        Handle h = handle(i);
        Wave* w = waveOfLocked(h);
        if (!w) {
            noteFaultLocked(tag + (h ? "handle that is not a wave of this host" : "null wave handle"));
            throw HostError(h ? err::kBadHandle : err::kNoWave, "no wave");
        }
        return *w;
    };
    auto nonNull = [&](int i, const char* what) {
        if (items[i] == 0) {
            noteFaultLocked(tag + "null " + what);
            throw HostError(err::kBadHandle, what);
        }
    };

    switch (number) {
        case abi::cb::kZEBNotice:
            nonNull(0, "text");
            appendHistoryLocked(text(0));
            return 0;

        case abi::cb::kWaveType:
        case abi::cb::kWavePoints:
        case abi::cb::kWaveData: {
            Wave* w = waveOfLocked(handle(0));
            if (!w) {
                noteFaultLocked(tag + "handle that is not a wave of this host");
                return 0;
            }
            if (number == abi::cb::kWaveType) return w->type;
            if (number == abi::cb::kWavePoints) return static_cast<intptr_t>(w->points);
            return reinterpret_cast<intptr_t>(w->data());
        }

        case abi::cb::kWaveName: {
            Wave& w = waveArg(0);
            nonNull(1, "name buffer");
            const std::size_t length = std::min(w.name.size(), abi::kWaveNameBytes - 1);
            char* out = reinterpret_cast<char*>(items[1]);
            std::memcpy(out, w.name.data(), length);
            out[length] = '\0';
            return 0;
        }

        case abi::cb::kMDMakeWave: {
            nonNull(0, "address of the wave-handle variable");
            nonNull(1, "wave name");
            nonNull(3, "dimension-size array");
            Folder* f = threadLocked().folder;
            if (handle(2)) {
                auto it = foldersByHandle.find(handle(2));
                if (it == foldersByHandle.end()) {
                    noteFaultLocked(tag + "handle that is not a data folder of this host");
                    throw HostError(err::kBadHandle, "no data folder");
                }
                f = it->second;
            }
            const auto* sizes = reinterpret_cast<const QIndex*>(items[3]);
            std::vector<QIndex> dims;
            for (int i = 0; i < abi::kMaxDimensions && sizes[i] != 0; ++i) dims.push_back(sizes[i]);
            Wave* w = makeWaveLocked(f, text(1), static_cast<int32_t>(items[4]), dims, abi::kDirectLayoutMarker,
                                     static_cast<int32_t>(items[5]) != 0);
            *reinterpret_cast<Handle*>(items[0]) = w->handle;
            return 0;
        }

        case abi::cb::kMDGetWaveDimensions: {
            Wave& w = waveArg(0);
            nonNull(1, "address of the dimension count");
            *reinterpret_cast<int32_t*>(items[1]) = callbackDims(w);
            if (auto* sizes = reinterpret_cast<QIndex*>(items[2])) {
                for (int i = 0; i < abi::kDimensionArrayEntries; ++i)
                    sizes[i] = i < abi::kMaxDimensions ? w.dims[i] : 0;
            }
            return 0;
        }

        case abi::cb::kMDSetDimensionLabel: {
            Wave& w = waveArg(0);
            int dim = static_cast<int32_t>(items[1]);
            QIndex element = static_cast<QIndex>(items[2]);
            nonNull(3, "label");
            if (dim < 0 || dim >= callbackDims(w) || element < -1 || element >= w.dims[dim])
                throw HostError(err::kIndexOutOfRange, "no such dimension element");
            std::string label = text(3);
            if (label.size() > 255) throw HostError(err::kBadName, "label too long");
            if (label.empty()) w.labels.erase({dim, element});
            else w.labels[{dim, element}] = label;
            return 0;
        }

        case abi::cb::kMDGetNumericWavePointValue: {
            Wave& w = waveArg(0);
            nonNull(2, "value address");
            checkNumeric(w);
            QIndex element = elementOf(w, reinterpret_cast<const QIndex*>(items[1]));
            auto* value = reinterpret_cast<double*>(items[2]);
            bool complex = (w.type & abi::type::kComplex) != 0;
            QIndex at = complex ? element * 2 : element;
            value[0] = readValue(w.type, w.data(), at);
            if (complex) value[1] = readValue(w.type, w.data(), at + 1);
            return 0;
        }

        case abi::cb::kMDGetDPDataFromNumericWave: {
            Wave& w = waveArg(0);
            nonNull(1, "destination");
            checkNumeric(w);
            auto* out = reinterpret_cast<double*>(items[1]);
            QIndex values = w.points * ((w.type & abi::type::kComplex) ? 2 : 1);
            for (QIndex i = 0; i < values; ++i) out[i] = readValue(w.type, w.data(), i);
            return 0;
        }

        case abi::cb::kMDSetTextWavePointValue: {
            Wave& w = waveArg(0);
            if (w.type != abi::type::kText) throw HostError(err::kBadType, "not a text wave");
            QIndex element = elementOf(w, reinterpret_cast<const QIndex*>(items[1]));
            if (!handle(2)) throw HostError(err::kNullText, "null text handle");
            std::string value;
            if (!memory::copyHandleText(handle(2), &value)) {
                noteFaultLocked(tag + "text handle the memory manager does not know");
                throw HostError(err::kBadHandle, "bad text handle");
            }
            w.text[static_cast<std::size_t>(element)] = value;
            return 0;
        }

        case abi::cb::kRegisterOperation: return registerOperationLocked(items, 6);

        case abi::cb::kSetOperationNumVar:
        case abi::cb::kSetOperationStrVar: {
            nonNull(0, "variable name");
            nonNull(1, number == abi::cb::kSetOperationNumVar ? "value address" : "text");
            ThreadState& t = threadLocked();
            if (!t.running) {
                noteFaultLocked(tag + "output variable set outside an operation");
                throw HostError(err::kNotInOperation, "no operation running");
            }
            std::string name = text(0);
            if (number == abi::cb::kSetOperationNumVar) {
                if (!listed(t.running->numVars, name)) throw HostError(err::kNotOutputVariable, name);
                t.numbers[name] = *reinterpret_cast<const double*>(items[1]);
            } else {
                if (!listed(t.running->strVars, name)) throw HostError(err::kNotOutputVariable, name);
                t.strings[name] = text(1);
            }
            return 0;
        }

        case abi::cb::kThreadSafeCallbacks:
            if (items[0] != 1) noteFaultLocked(tag + "argument " + std::to_string(items[0]) + ", expected 1");
            if (!options.acceptThreadSafe) return err::kUnknownCallback;
            threadSafeAccepted = true;
            return 0;
    }
    return err::kUnknownCallback;
}

intptr_t Host::Impl::registerOperationLocked(const intptr_t* items, int) {
    auto refuse = [&](int code, const std::string& why) {
        std::string text = "registration refused (" + std::to_string(code) + "): " + why;
        noteFaultLocked(text);
        if (loading) report.warnings.push_back(text);
        return static_cast<intptr_t>(code);
    };
    const char* templ = reinterpret_cast<const char*>(items[0]);
    if (!templ) return refuse(err::kBadTemplate, "null template");
    auto op = std::make_unique<OperationInfo>();
    op->templateText = templ;
    op->numVarList = items[1] ? reinterpret_cast<const char*>(items[1]) : "";
    op->strVarList = items[2] ? reinterpret_cast<const char*>(items[2]) : "";
    op->numVars = splitList(reinterpret_cast<const char*>(items[1]));
    op->strVars = splitList(reinterpret_cast<const char*>(items[2]));
    op->recordSize = static_cast<int32_t>(items[3]);
    op->execute = reinterpret_cast<abi::ExecuteProc>(items[4]);
    op->options = static_cast<int32_t>(items[5]);
    try {
        op->parsed = parseTemplate(op->templateText);
        op->layout = RecordLayout::fromTemplate(op->parsed);
        op->index = RecordIndex(op->parsed, op->layout);
    } catch (const TemplateError& x) {
        return refuse(err::kBadTemplate, x.what());
    }
    op->name = op->parsed.name;
    if (static_cast<std::size_t>(op->recordSize) != op->layout.size() || op->recordSize < 0)
        return refuse(err::kBadRecordSize, op->name + ": record size " + std::to_string(op->recordSize) +
                                               " given, its template lays out " +
                                               std::to_string(op->layout.size()) + " bytes");
    if (findOperationLocked(op->name)) return refuse(err::kOperationExists, op->name + " is registered already");
    if (!op->execute) return refuse(err::kBadTemplate, op->name + ": null execute function");
    operations.push_back(std::move(op));
    return 0;
}

}  // namespace quorhost
