// A small module written against the host protocol alone (no host headers): it registers
// operations with the three real templates (those of the module's identity file, with
// their output variables and record sizes) plus a probe operation, reports what its
// execute functions receive, and sends callbacks by whichever method the host allows.
//
// What it reports: each execute function copies its record into the uint8 wave W_Record
// of the current data folder and prints its text parameters as "name=text" lines;
// QHProbe sends one callback chosen by its action and leaves the answers in
// V_Result, V_Value, V_Imag and S_Value.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

#include "QuorCLIdentity.h"

// Acts as a module under test: ZEBMain stores the host record, settles how callbacks are sent,
// installs ZEBEntry and registers the operations. After that the host calls the execute functions
// with packed parameter records and ZEBEntry with messages. Their requests back to the host go
// through callBack, which uses either the shared host record or a record of its own. ZEBMain has
// to run first, since callBack depends on the globals it sets. The constants at the end form a
// resource section that is read from the module file and that no function here uses.
typedef char** Handle;
typedef intptr_t QIdx;  // the host index integer is pointer-sized on both builds

extern "C" {
Handle NewHandle(QIdx size);
void DisposeHandle(Handle h);
QIdx GetHandleSize(Handle h);
int MemError(void);
int GetQuorFileVersion(uint16_t parts[4]);
// Exported by name even in a build that hides symbols by default, so that the host can look it up.
__attribute__((visibility("default"))) int ZEBMain(Handle hostRecord);
}

namespace {

constexpr bool k64 = sizeof(void*) == 8;
// Host record and thread-safe record offsets.
constexpr std::size_t kResult = 6, kCallBack = k64 ? 18 : 14, kEntry = k64 ? 26 : 18, kMessage = k64 ? 50 : 30,
                      kNumItems = k64 ? 58 : 38, kItems = k64 ? 60 : 40;
// Packed without gaps: on 64 bits the items pointer takes bytes 20 to 27, four pointer-sized
// reserved slots take 28 to 59, and the result takes 60 to 67, which gives 68 bytes.
constexpr std::size_t kTsHost = 4, kTsMessage = k64 ? 12 : 8, kTsNumItems = k64 ? 16 : 12, kTsItems = k64 ? 20 : 16,
                      kTsReserved = k64 ? 28 : 20, kTsResult = k64 ? 60 : 36, kTsSize = k64 ? 68 : 40;
constexpr std::size_t kWaveDataOffset = k64 ? 400 : 320;

// Kept as a handle and dereferenced again at each use, so no address inside the block is held
// across a callback.
Handle gHostRecord = nullptr;
// Set once, in ZEBMain, and just read by the execute functions, which may run on several threads.
bool gThreadSafe = false;
int gLoads = 0;  // static state: a fresh load starts at 0 again

// Copies bytes because the offsets are not aligned for their types: the callback address sits at
// 18 on 64 bits. Callers name T explicitly, as it decides how many bytes are written; a plain int
// would overrun a 16-bit field.
template <typename T>
void put(char* p, std::size_t at, T v) {
    std::memcpy(p + at, &v, sizeof v);
}
template <typename T>
T get(const char* p, std::size_t at) {
    T v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

// Sends one callback by the method in force. The thread-safe way builds a record on the stack, so
// calls on different threads share no argument storage. The other way writes into the one host
// record, which makes it unfit for concurrent use and overwrites the message and result already
// there.
intptr_t callBack(int number, std::initializer_list<intptr_t> args) {
    typedef intptr_t (*Proc)(void*);
    Proc proc = get<Proc>(*gHostRecord, kCallBack);
    if (gThreadSafe) {
        // Room for eight arguments, and nothing checks the count. The longest calls here, 77 and
        // 187, pass six.
        intptr_t items[8] = {};
        int n = 0;
        for (intptr_t a : args) items[n++] = a;
        char rec[kTsSize] = {};
        put<int32_t>(rec, 0, 1000);
        put<Handle>(rec, kTsHost, gHostRecord);
        put<int32_t>(rec, kTsMessage, number);
        put<int32_t>(rec, kTsNumItems, n);
        // The record holds the address of a local array, so the arguments are valid just until
        // this function returns.
        put<intptr_t*>(rec, kTsItems, items);
        for (int i = 0; i < 4; ++i) put<intptr_t>(rec, kTsReserved + i * sizeof(void*), 0);
        proc(rec);
        return get<intptr_t>(rec, kTsResult);
    }
    int n = 0;
    // Each argument takes a pointer-sized slot: on 64 bits the first goes to offset 60, the second
    // to 68. Slots beyond n keep what an earlier call left, so the item count written next tells
    // how many are valid.
    for (intptr_t a : args) put<intptr_t>(*gHostRecord, kItems + sizeof(void*) * n++, a);
    put<int16_t>(*gHostRecord, kNumItems, static_cast<int16_t>(n));
    // Cleared so that a callback that stores no result does not return the answer of the previous
    // one.
    put<intptr_t>(*gHostRecord, kResult, 0);
    put<int16_t>(*gHostRecord, kMessage, static_cast<int16_t>(number));
    proc(gHostRecord);
    return get<intptr_t>(*gHostRecord, kResult);
}

template <typename T>
intptr_t arg(T v) {
    // The C-style cast covers both pointers and integers of other widths; neither static_cast nor
    // reinterpret_cast alone would accept both.
    return (intptr_t)(v);
}

void notice(const std::string& text) { callBack(8, {arg(text.c_str())}); }

// A double is passed by address, because an argument slot on the 32-bit build has four bytes. The
// address is that of the parameter v and is valid for this call.
void setNum(const char* name, double v) { callBack(188, {arg(name), arg(&v)}); }
void setStr(const char* name, const std::string& v) { callBack(189, {arg(name), arg(v.c_str())}); }

// Text in a handle has no closing zero, so its length comes from the handle size. A null handle
// gives "<null>", which keeps it apart from empty text.
std::string textOf(Handle h) {
    if (!h) return "<null>";
    return std::string(*h, static_cast<std::size_t>(GetHandleSize(h)));
}

std::string number(double v) {
    char buf[40];
    // Seventeen significant digits are enough to recover the same double from the text.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The record as the execute function received it, for the test to read back.
// Threads running at once in one folder make the same wave: one at a time,
// so that the wave holds one whole record and no two threads write its data.
void dumpRecord(const void* record, std::size_t size) {
    static std::mutex dumping;
    std::lock_guard<std::mutex> lock(dumping);
    Handle wave = nullptr;
    QIdx dims[2] = {static_cast<QIdx>(size), 0};
    if (callBack(77, {arg(&wave), arg("W_Record"), 0, arg(dims), 0x48, 1}) != 0 || !wave) return;
    char* data = reinterpret_cast<char*>(callBack(37, {arg(wave)}));
    std::memcpy(data, record, size);
}

#pragma pack(push, 2)
struct QuorCLParams {
    int32_t PLTMFlagEncountered; double platform; int32_t PLTMFlagParamsSet[1];
    int32_t DEVFlagEncountered; double device; int32_t DEVFlagParamsSet[1];
    int32_t DTYPFlagEncountered; Handle deviceType; int32_t DTYPFlagParamsSet[1];
    int32_t SRCTFlagEncountered; Handle sourceText; int32_t SRCTFlagParamsSet[1];
    int32_t SRCBFlagEncountered; Handle sourceBinary; int32_t SRCBFlagParamsSet[1];
    int32_t KERNFlagEncountered; Handle kernelName; int32_t KERNFlagParamsSet[1];
    int32_t GSZEFlagEncountered; double globalSize0, globalSize1, globalSize2; int32_t GSZEFlagParamsSet[3];
    int32_t WGRPFlagEncountered; double wgSize0, wgSize1, wgSize2; int32_t WGRPFlagParamsSet[3];
    int32_t MFLGFlagEncountered; Handle memoryFlagsWave; int32_t MFLGFlagParamsSet[1];
    int32_t ZFlagEncountered; double quiet; int32_t ZFlagParamsSet[1];
    int32_t dataWavesEncountered; Handle dataWaves[12]; int32_t dataWavesParamsSet[12];
    int32_t calledFromFunction, calledFromMacro; void* threadInfo;
};
struct DataFolderAndName { Handle dfH; char name[32]; };
struct QuorCLCompileParams {
    int32_t PLTMFlagEncountered; double platform; int32_t PLTMFlagParamsSet[1];
    int32_t DEVFlagEncountered; double device; int32_t DEVFlagParamsSet[1];
    int32_t DTYPFlagEncountered; Handle deviceType; int32_t DTYPFlagParamsSet[1];
    int32_t DESTFlagEncountered; DataFolderAndName destination; int32_t DESTFlagParamsSet[1];
    int32_t ZFlagEncountered; double quiet; int32_t ZFlagParamsSet[1];
    int32_t programSourceEncountered; Handle programSource; int32_t programSourceParamsSet[1];
    int32_t calledFromFunction, calledFromMacro; void* threadInfo;
};
struct QuorCLInfoParams {
    int32_t calledFromFunction, calledFromMacro; void* threadInfo;
};
struct QHProbeParams {
    int32_t WFlagEncountered; Handle w; int32_t WFlagParamsSet[1];
    int32_t IFlagEncountered; double i0, i1; int32_t IFlagParamsSet[2];
    int32_t NFlagEncountered; double value; int32_t NFlagParamsSet[1];
    int32_t TFlagEncountered; Handle text; int32_t TFlagParamsSet[1];
    int32_t actionEncountered; Handle action; int32_t actionParamsSet[1];
    int32_t calledFromFunction, calledFromMacro; void* threadInfo;
};
#pragma pack(pop)
constexpr const identity::Operation& kQuorCL = identity::operationNamed("QuorCL");
constexpr const identity::Operation& kQuorCLCompile = identity::operationNamed("QuorCLCompile");
constexpr const identity::Operation& kQuorCLInfo = identity::operationNamed("QuorCLInfo");
static_assert(sizeof(QuorCLParams) == kQuorCL.recordBytes, "QuorCL record");
static_assert(sizeof(QuorCLCompileParams) == kQuorCLCompile.recordBytes, "QuorCLCompile record");
static_assert(sizeof(QuorCLInfoParams) == kQuorCLInfo.recordBytes, "QuorCLInfo record");

extern "C" int ExecuteQuorCL(void* record) {
    auto* p = static_cast<QuorCLParams*>(record);
    // Done before anything can return, so the record can be read back even when the kernel name
    // asks for a failure.
    dumpRecord(p, sizeof *p);
    if (p->DTYPFlagEncountered) notice("deviceType=" + textOf(p->deviceType) + "\r");
    if (p->SRCTFlagEncountered) notice("sourceText=" + textOf(p->sourceText) + "\r");
    if (p->KERNFlagEncountered) {
        std::string kernel = textOf(p->kernelName);
        notice("kernelName=" + kernel + "\r");
        // A kernel named "fail:185" makes the operation return 185. Digits must follow the colon,
        // since std::stoi throws without them; a name shorter than five characters just does not
        // match.
        if (kernel.compare(0, 5, "fail:") == 0) return std::stoi(kernel.substr(5));
    }
    return 0;
}

extern "C" int ExecuteQuorCLCompile(void* record) {
    auto* p = static_cast<QuorCLCompileParams*>(record);
    dumpRecord(p, sizeof *p);
    if (p->DTYPFlagEncountered) notice("deviceType=" + textOf(p->deviceType) + "\r");
    std::string source = p->programSourceEncountered ? textOf(p->programSource) : "";
    if (p->programSourceEncountered) notice("programSource=" + source + "\r");
    if (p->DESTFlagEncountered) {
        notice("destination=" + std::string(p->destination.name) + "\r");
        Handle wave = nullptr;
        // Makes a wave of four rows under the given name in the given folder.
        QIdx dims[2] = {4, 0};
        int rc = static_cast<int>(
            callBack(77, {arg(&wave), arg(p->destination.name), arg(p->destination.dfH), arg(dims), 8, 1}));
        // Leaves before V_Flag and S_BuildLog are set, so on a failure neither output is written.
        if (rc) return rc;
    }
    setNum("V_Flag", 7);
    setStr("S_BuildLog", "log of " + source);
    return 0;
}

extern "C" int ExecuteQuorCLInfo(void* record) {
    dumpRecord(record, sizeof(QuorCLInfoParams));
    return 0;
}

extern "C" int ExecuteQHProbe(void* record) {
    auto* p = static_cast<QHProbeParams*>(record);
    std::string action = p->actionEncountered ? textOf(p->action) : "";
    std::string text = p->TFlagEncountered ? textOf(p->text) : "";
    intptr_t w = arg(p->WFlagEncountered ? p->w : nullptr);
    QIdx index[4] = {static_cast<QIdx>(p->i0), static_cast<QIdx>(p->i1), 0, 0};
    double result = 0, value = 0, imag = 0;
    std::string out;
    if (action == "type" || action == "points") {
        result = static_cast<double>(callBack(action == "type" ? 34 : 35, {w}));
    } else if (action == "name") {
        char name[257];
        std::memset(name, 'x', sizeof name);  // what the host leaves unwritten shows
        result = static_cast<double>(callBack(36, {w, arg(name)}));
        name[256] = 0;
        out = name;
    } else if (action == "data") {
        intptr_t address = callBack(37, {w});
        result = 0;
        value = static_cast<double>(address - arg(*p->w));  // offset of the data inside the record
        imag = static_cast<double>(address % 128);
    } else if (action == "dims" || action == "dimsnull") {
        int32_t count = -9;
        QIdx sizes[11];
        for (QIdx& s : sizes) s = -9;
        result = static_cast<double>(callBack(78, {w, arg(&count), action == "dims" ? arg(sizes) : 0}));
        value = count;
        if (action == "dims")
            for (int i = 0; i < 11; ++i) out += (i ? "," : "") + std::to_string(sizes[i]);
    } else if (action == "value") {
        double pair[2] = {-1, -2};
        result = static_cast<double>(callBack(87, {w, arg(index), arg(pair)}));
        value = pair[0];
        imag = pair[1];
    } else if (action == "alldata") {
        QIdx values = callBack(35, {w}) * ((callBack(34, {w}) & 1) ? 2 : 1);
        double* all = new double[static_cast<std::size_t>(values) + 1];
        result = static_cast<double>(callBack(89, {w, arg(all)}));
        for (QIdx i = 0; result == 0 && i < values; ++i) out += (i ? "," : "") + number(all[i]);
        delete[] all;
    } else if (action == "make") {
        Handle made = nullptr;
        QIdx dims[3] = {static_cast<QIdx>(p->value), static_cast<QIdx>(p->i1), 0};
        result = static_cast<double>(callBack(77, {arg(&made), arg(text.c_str()), 0, arg(dims),
                                                   static_cast<intptr_t>(p->i0), 1}));
        value = made ? 1 : 0;
    } else if (action == "label") {
        result = static_cast<double>(
            callBack(85, {w, static_cast<intptr_t>(p->i0), static_cast<intptr_t>(p->i1), arg(text.c_str())}));
    } else if (action == "settext" || action == "settextnull") {
        Handle h = nullptr;
        if (action == "settext") {
            h = NewHandle(static_cast<QIdx>(text.size()));
            std::memcpy(*h, text.data(), text.size());
        }
        result = static_cast<double>(callBack(92, {w, arg(index), arg(h)}));
        if (h) {
            value = GetHandleSize(h) == static_cast<QIdx>(text.size()) && MemError() == 0 ? 1 : 0;
            DisposeHandle(h);
        }
    } else if (action == "notice") {
        result = static_cast<double>(callBack(8, {arg(text.c_str())}));
    } else if (action == "numvar") {
        double v = p->value;
        result = static_cast<double>(callBack(188, {arg(text.c_str()), arg(&v)}));
    } else if (action == "strvar") {
        result = static_cast<double>(callBack(189, {arg(text.c_str()), arg("probe text")}));
    } else if (action == "wait") {
        // Prints the text, then runs until wave w no longer has /N points: an
        // operation that lasts until the test replaces the wave.
        callBack(8, {arg(text.c_str())});
        while (callBack(35, {w}) == static_cast<QIdx>(p->value)) std::this_thread::yield();
    } else if (action == "callback") {
        result = static_cast<double>(callBack(static_cast<int>(p->value), {}));
    } else {
        return 1;
    }
    // An output variable the action itself set keeps that value.
    auto own = [&](const char* name) { return (action == "numvar" || action == "strvar") && text == name; };
    if (!own("V_Result")) setNum("V_Result", result);
    if (!own("V_Value")) setNum("V_Value", value);
    if (!own("V_Imag")) setNum("V_Imag", imag);
    if (!own("S_Value")) setStr("S_Value", out);
    return 0;
}

void ZEBEntry() {
    // Read before notice is called: without the thread-safe method, callBack puts 8 into this same
    // field.
    int message = get<int16_t>(*gHostRecord, kMessage);
    notice("message " + std::to_string(message) + "\r");
    // Written after notice for the same reason, as a callback through the host record also
    // replaces the result. Message 5 gives 1005 and message 12 gives 0.
    put<intptr_t>(*gHostRecord, kResult, message == 12 ? 0 : message + 1000);
}

struct Registration {
    const char* templ;
    const char* numVars;
    const char* strVars;
    int32_t size;
    int (*execute)(void*);
};

}  // namespace

extern "C" int ZEBMain(Handle hostRecord) {
    gHostRecord = hostRecord;
    ++gLoads;
    uint16_t parts[4] = {};
    int version = GetQuorFileVersion(parts) ? (parts[0] * 10 + parts[1]) * 10 + parts[2] : 0;
    if (version >= 620) gThreadSafe = callBack(221, {1}) == 0;
    put<void (*)()>(*gHostRecord, kEntry, &ZEBEntry);
    notice("load " + std::to_string(gLoads) + " version " + std::to_string(version) + "\r");

    const Registration registrations[] = {
        {kQuorCL.cmdTemplate, kQuorCL.numVars, kQuorCL.strVars, sizeof(QuorCLParams), ExecuteQuorCL},
        {kQuorCLCompile.cmdTemplate, kQuorCLCompile.numVars, kQuorCLCompile.strVars,
         sizeof(QuorCLCompileParams), ExecuteQuorCLCompile},
        {kQuorCLInfo.cmdTemplate, kQuorCLInfo.numVars, kQuorCLInfo.strVars, sizeof(QuorCLInfoParams),
         ExecuteQuorCLInfo},
        {"QHProbe /W=wave:w /I={number:i0, number:i1} /N=number:value /T=string:text string:action",
         "V_Result;V_Value;V_Imag;", "S_Value;", sizeof(QHProbeParams), ExecuteQHProbe},
        // The size of a record one int longer than its template lays out: the host refuses it.
        {"QHBadSize /Q=number:q", "", "", sizeof(QuorCLInfoParams) + 16 + 4, ExecuteQuorCLInfo},
    };
    for (const Registration& r : registrations) {
        intptr_t rc = callBack(187, {arg(r.templ), arg(r.numVars), arg(r.strVars), r.size, arg(r.execute), 2});
        std::string name(r.templ, std::strcspn(r.templ, " "));
        notice("register " + name + " " + std::to_string(rc) + "\r");
    }
    put<intptr_t>(*gHostRecord, kResult, 0);
    return 0;
}

// The module's resources: ZEBI, ZEBC and STR# 1100, then the end entry. Each literal's own
// closing zero is the zero byte that ends its list.
namespace {
// An item is a name, its zero and a two-byte category word, so "QuorCL" takes 6 + 1 + 2 = 9 bytes.
// Names must agree with the templates registered in ZEBMain, as the host compares the two lists.
constexpr char kZEBC[] = "QuorCL\0\x62\x80" "QuorCLCompile\0\x62\x80" "QuorCLInfo\0\x62\x80" "QHProbe\0\x62\x80";
constexpr char kSTR[] = "first probe message\0second probe message\0";
#pragma pack(push, 1)
template <std::size_t N>
struct Entry {
    char type[4];
    uint32_t id;
    uint32_t size;
    char data[N];
};
// Entries follow one another without padding, because a reader finds the next one by adding the
// size to the end of the header. The first entry takes 12 + 10 = 22 bytes, so the second starts at
// 22.
struct Section {
    Entry<10> zebi;
    Entry<sizeof kZEBC> zebc;
    Entry<sizeof kSTR> str;
    Entry<3> other;
    char end[4];
};
#pragma pack(pop)
// Takes arrays by reference so that N counts embedded and closing zeros, which a char pointer
// would lose. The fifth character of type is the literal's own zero and is not stored.
template <std::size_t N>
constexpr Entry<N> entry(const char (&type)[5], const char (&data)[N]) {
    Entry<N> e{{type[0], type[1], type[2], type[3]}, 1100, N, {}};
    for (std::size_t i = 0; i < N; ++i) e.data[i] = data[i];
    return e;
}
// Written as an array and not as a literal, so no closing zero is added to its ten bytes.
constexpr char kZEBI[10] = {4, 0, 0, 0, 0, 0, 0, 0, 0x58, 0x02};
constexpr char kOther[3] = {1, 2, 3};
// Nothing in the code refers to this object; "used" keeps the compiler from dropping it. The
// section name must be the one readers ask for, and the four zero bytes stand where the next type
// would.
__attribute__((section(".quor_resources"), used)) const Section kResources = {
    entry("ZEBI", kZEBI), entry("ZEBC", kZEBC), entry("STR#", kSTR), entry("TEST", kOther), {0, 0, 0, 0}};
}  // namespace
