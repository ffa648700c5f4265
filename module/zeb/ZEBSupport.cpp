/*
 * Carries requests from the operations to the host and brings the answers back. The callback
 * wrappers put their arguments into pointer-sized slots on the stack and hand them to one sender,
 * which fills a record of its own or writes into the host record behind ZEBRecHandle. ZEBInit must
 * run first, because it stores that handle, notes the main thread and chooses the method. The
 * text-handle routines convert between zero-terminated strings and handles that hold only the
 * characters.
 */
#include "zeb/ZEBSupport.h"

#include <cstdio>
#include <cstring>

#include "zeb/ZEBHostVersion.h"

Handle ZEBRecHandle = nullptr;
int quorVersion = 0;
ZEBThreadID gMainThreadID = 0;
int gUseThreadsafeCallbackMethod = 0;
std::atomic<std::uint32_t> lastMessageTicks{0};

namespace {

// The block moves between host calls: dereference the handle at every use.
ZEBRecord& HostRecord() { return *reinterpret_cast<ZEBRecord*>(*ZEBRecHandle); }

// With gUseThreadsafeCallbackMethod set, the request lives in this stack frame and the caller's
// item array, so callbacks on two threads share no request fields. The other method copies the
// items into the one host record, which a second callback would overwrite.
ZEBSlot SendCallback(int number, int numItems, ZEBSlot* items) {
    if (gUseThreadsafeCallbackMethod) {
        ZEBThreadsafeCallbackRecord record;
        record.recordVersion = kThreadsafeRecordVersion;
        record.hostRecord = ZEBRecHandle;
        record.message = number;
        record.numItems = numItems;
        record.itemsPtr = items;
        std::memset(record.reserved, 0, sizeof record.reserved);
        HostRecord().callBackProc(&record);
        return record.result;
    }
    ZEBRecord& rec = HostRecord();
    rec.numItems = static_cast<std::int16_t>(numItems);
    for (int i = 0; i < numItems; ++i) rec.items[i] = items[i];
    return CallBack(number);
}

}  // namespace

// ---- Entry protocol ----

void ZEBInit(Handle hostRecord) {
    // The order matters: callbacks dereference this handle, and the thread check compares with
    // gMainThreadID. A later call keeps the first thread's identifier.
    ZEBRecHandle = hostRecord;
    if (gMainThreadID == 0) gMainThreadID = ZEBCurrentThreadID();
    CheckRunningInMainThread("ZEBInit");
    quorVersion = LearnHostVersion();
    // On the first call the flag is still 0, so this question itself travels through the host
    // record. A host below the required version is not asked, and an answer other than 0 leaves
    // the flag unchanged.
    if (quorVersion >= kThreadsafeMethodHostVersion &&
        CallBack1(kCallbackUseThreadsafeMethod, 1) == 0)
        gUseThreadsafeCallbackMethod = 1;
}

void SetZEBEntry(ZEBEntryProc handler) {
    CheckRunningInMainThread("SetZEBEntry");
    HostRecord().entryProc = handler;
}

void SetZEBResult(int code) {
    CheckRunningInMainThread("SetZEBResult");
    HostRecord().result = code;
}

ZEBSlot GetZEBResult() {
    CheckRunningInMainThread("GetZEBResult");
    return HostRecord().result;
}

void SetZEBMessage(int number) {
    CheckRunningInMainThread("SetZEBMessage");
    HostRecord().message = static_cast<std::int16_t>(number);
}

int GetZEBMessage() {
    CheckRunningInMainThread("GetZEBMessage");
    return HostRecord().message;
}

// ---- Callbacks ----

ZEBSlot CallBack(int number) {
    // Cleared first, so that a host which stores no result is read as 0 and not as the previous
    // callback's answer.
    SetZEBResult(0);
    SetZEBMessage(number);
    HostRecord().callBackProc(ZEBRecHandle);
    return GetZEBResult();
}

ZEBSlot CallBack1(int number, ZEBSlot a) {
    ZEBSlot items[] = {a};
    return SendCallback(number, 1, items);
}

ZEBSlot CallBack2(int number, ZEBSlot a, ZEBSlot b) {
    ZEBSlot items[] = {a, b};
    return SendCallback(number, 2, items);
}

ZEBSlot CallBack3(int number, ZEBSlot a, ZEBSlot b, ZEBSlot c) {
    ZEBSlot items[] = {a, b, c};
    return SendCallback(number, 3, items);
}

ZEBSlot CallBack4(int number, ZEBSlot a, ZEBSlot b, ZEBSlot c, ZEBSlot d) {
    ZEBSlot items[] = {a, b, c, d};
    return SendCallback(number, 4, items);
}

ZEBSlot CallBack6(int number, ZEBSlot a, ZEBSlot b, ZEBSlot c, ZEBSlot d, ZEBSlot e,
                  ZEBSlot f) {
    ZEBSlot items[] = {a, b, c, d, e, f};
    return SendCallback(number, 6, items);
}

// ---- Host services ----

void ZEBNotice(const char* text) { CallBack1(kCallbackNotice, Slot(text)); }

int MDMakeWave(waveHndl* waveOut, const char* name, DataFolderHandle folder,
               const QIndex* dimensionSizes, int type, int overwrite) {
    *waveOut = nullptr;
    return static_cast<int>(CallBack6(kCallbackMakeWave, Slot(waveOut), Slot(name),
                                      Slot(folder), Slot(dimensionSizes), Slot(type),
                                      Slot(overwrite)));
}

int MDSetDimensionLabel(waveHndl wave, int dimension, QIndex element, const char* label) {
    return static_cast<int>(CallBack4(kCallbackSetDimensionLabel, Slot(wave),
                                      Slot(dimension), Slot(element), Slot(label)));
}

int MDSetTextWavePointValue(waveHndl wave, const QIndex* indices, Handle text) {
    return static_cast<int>(
        CallBack3(kCallbackSetTextPointValue, Slot(wave), Slot(indices), Slot(text)));
}

int RegisterOperation(const char* cmdTemplate, const char* numVars, const char* strVars,
                      int runtimeParamsSize, ExecuteFunction execute, int options) {
    if (!RunningInMainThread()) return kNotMainThread;
    return static_cast<int>(CallBack6(kCallbackRegisterOperation, Slot(cmdTemplate),
                                      Slot(numVars), Slot(strVars), Slot(runtimeParamsSize),
                                      reinterpret_cast<ZEBSlot>(execute), Slot(options)));
}

int SetOperationNumVar(const char* name, double value) {
    // A double does not fit a 4-byte slot, so its address is passed. It is the address of this
    // function's own parameter and is valid only during the call.
    return static_cast<int>(CallBack2(kCallbackSetOperationNumVar, Slot(name), Slot(&value)));
}

int SetOperationStrVar(const char* name, const char* text) {
    return static_cast<int>(CallBack2(kCallbackSetOperationStrVar, Slot(name), Slot(text)));
}

// ---- Threads and alerts ----

int RunningInMainThread() { return ZEBCurrentThreadID() == gMainThreadID; }

int CheckRunningInMainThread(const char* name) {
    if (RunningInMainThread()) return 1;
    constexpr std::uint32_t kTicksPerMinute = 3600;
    const std::uint32_t now = TickCount();
    // With the last alert at tick 10000, the next one can come at tick 13600. When several threads
    // pass the time test with the same old value, the exchange succeeds for one of them and the
    // others stay silent.
    std::uint32_t last = lastMessageTicks.load();
    // Unsigned comparison: the first alert can only come once the clock reached a minute.
    if (now >= last + kTicksPerMinute && lastMessageTicks.compare_exchange_strong(last, now)) {
        char message[256];
        std::snprintf(message, sizeof message, "BUG: %s is not threadsafe.\r", name);
        ZEBEmergencyAlert(message);
    }
    return 0;
}

void ZEBEmergencyAlert(const char* message) { ShowEmergencyAlert(message); }

// ---- Text handles ----

int GetCStringFromHandle(Handle h, char* buffer, int maxChars) {
    // The buffer needs maxChars + 1 bytes, as the zero follows the text. It becomes an empty
    // string first, so it can be read even when h is null.
    buffer[0] = 0;
    if (h == nullptr) return kNullTextHandle;
    const int n = static_cast<int>(GetHandleSize(h));
    int code = kNoError;
    int count = n;
    // With maxChars 255 and a 300-byte handle, 255 bytes are copied, buffer[255] becomes 0 and the
    // caller gets kStringTooLong along with the shortened text.
    if (n > maxChars) {
        count = maxChars;
        code = kStringTooLong;
    }
    std::memcpy(buffer, *h, count);
    buffer[count] = 0;
    return code;
}

int PutCStringInHandle(const char* text, Handle h) {
    if (h == nullptr) return kNullTextHandle;
    const int len = static_cast<int>(std::strlen(text));
    // Resizing may move the block, so *h is read only afterwards. The text "abc" makes the handle
    // 3 bytes long.
    SetHandleSize(h, len);
    if (MemError()) return kNoByteSizeOrResizeFailed;
    std::memcpy(*h, text, len);
    return kNoError;
}

void MemClear(void* p, QIndex numBytes) { std::memset(p, 0, static_cast<std::size_t>(numBytes)); }
