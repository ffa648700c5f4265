// The plug-in side of the host protocol: the entry-protocol services, the
// callback routines of both methods, the host services the operations use,
// the text-handle routines and the main-thread check.
#pragma once

#include <atomic>

#include "zeb/ZEBCallbackNumbers.h"
#include "zeb/ZEBErrorCodes.h"
#include "zeb/ZEBHostRecord.h"
#include "zeb/ZEBPlatform.h"

// Module globals, set by ZEBInit on the main thread and only read afterwards
// (lastMessageTicks changes whenever a not-threadsafe alert is shown).
extern Handle ZEBRecHandle;
extern int quorVersion;
extern ZEBThreadID gMainThreadID;
extern int gUseThreadsafeCallbackMethod;
extern std::atomic<std::uint32_t> lastMessageTicks;

// Entry protocol.
void ZEBInit(Handle hostRecord);
void SetZEBEntry(ZEBEntryProc handler);
void SetZEBResult(int code);
ZEBSlot GetZEBResult();
void SetZEBMessage(int number);
int GetZEBMessage();

// Callbacks: sent by whichever method ZEBInit chose.
ZEBSlot CallBack(int number);
ZEBSlot CallBack1(int number, ZEBSlot a);
ZEBSlot CallBack2(int number, ZEBSlot a, ZEBSlot b);
ZEBSlot CallBack3(int number, ZEBSlot a, ZEBSlot b, ZEBSlot c);
ZEBSlot CallBack4(int number, ZEBSlot a, ZEBSlot b, ZEBSlot c, ZEBSlot d);
ZEBSlot CallBack6(int number, ZEBSlot a, ZEBSlot b, ZEBSlot c, ZEBSlot d, ZEBSlot e,
                  ZEBSlot f);

// One callback argument slot from an address or an integer.
template <typename T>
inline ZEBSlot Slot(T* p) { return reinterpret_cast<ZEBSlot>(p); }
inline ZEBSlot Slot(long long n) { return static_cast<ZEBSlot>(n); }

// Host services.
using ExecuteFunction = int (*)(void* runtimeParams);
void ZEBNotice(const char* text);
int MDMakeWave(waveHndl* waveOut, const char* name, DataFolderHandle folder,
               const QIndex* dimensionSizes, int type, int overwrite);
int MDSetDimensionLabel(waveHndl wave, int dimension, QIndex element, const char* label);
int MDSetTextWavePointValue(waveHndl wave, const QIndex* indices, Handle text);
int RegisterOperation(const char* cmdTemplate, const char* numVars, const char* strVars,
                      int runtimeParamsSize, ExecuteFunction execute, int options);
int SetOperationNumVar(const char* name, double value);
int SetOperationStrVar(const char* name, const char* text);

// Threads and alerts.
int RunningInMainThread();
int CheckRunningInMainThread(const char* name);
void ZEBEmergencyAlert(const char* message);

// Text handles (no terminating zero in the handle).
int GetCStringFromHandle(Handle h, char* buffer, int maxChars);
int PutCStringInHandle(const char* text, Handle h);
void MemClear(void* p, QIndex numBytes);
