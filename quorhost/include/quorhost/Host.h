// The stand-in host: loads a module file, serves its callbacks, runs its operations.
//
//   quorhost::Host host;                       // version 6.2.0.0, accepts callback 221
//   auto report = host.load(modulePath);       // dlopen, resources, ZEBMain
//   host.run("Make /Y=2 /N=(1024) a, b");      // host commands and operations alike
//   int code = host.run("QuorCL /KERN=\"add\" /SRCT=src /GSZE={1024,1,1} a, b");
//   host.outputNumber("V_Flag");               // the calling thread's output variable
//
// Every member may be called from any thread unless it says otherwise. The thread that
// calls load() is the host's main thread; ZEBMain and messages run on it.
#pragma once

#include <quorhost/Abi.h>
#include <quorhost/Layout.h>
#include <quorhost/RecordIndex.h>
#include <quorhost/Resources.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorhost {

struct HostVersion {
    uint16_t major = 0, minor = 0, bugFix = 0, build = 0;
    // "6.2.0" or "6.2.0.0"; empty optional for "none" or text that is no version.
    static std::optional<HostVersion> parse(const std::string& text);
    std::string toString() const;  // "6.2.0.0"
};

struct HostOptions {
    std::optional<HostVersion> version = HostVersion{6, 2, 0, 0};  // nullopt: no version
    bool acceptThreadSafe = true;  // answer callback 221 with 0
};

// One callback as the host received it.
struct CallbackLogEntry {
    int number = 0;
    bool threadSafe = false;        // came in a thread-safe record (else through the host record)
    int numItems = 0;
    std::vector<intptr_t> items;    // argument slots as received
    bool recordVersionOk = true;    // thread-safe: first int32 was 1000
    bool hostRecordOk = true;       // thread-safe: hostRecord named this host's record
    bool reservedZero = true;       // thread-safe: the four reserved words were 0
    int64_t resultAtCall = 0;       // classic: host record's result when the callback arrived
    intptr_t result = 0;            // the host's answer
    std::thread::id thread;
    bool onMainThread = false;
};

struct LoadReport {
    bool opened = false;          // file loaded and ZEBMain found and called
    int zebMainReturn = -1;       // ZEBMain's return value
    int64_t result = 0;           // host record result after ZEBMain
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    bool ok() const { return opened && zebMainReturn == 0 && result == 0 && errors.empty(); }
};

struct OperationInfo {
    std::string name;
    std::string templateText;
    std::string numVarList, strVarList;          // as registered
    std::vector<std::string> numVars, strVars;   // split at ';'
    int32_t recordSize = 0;
    int32_t options = 0;
    abi::ExecuteProc execute = nullptr;
    OperationTemplate parsed;
    RecordLayout layout;
    RecordIndex index;  // where a command line's values go in the record
};

struct WaveInfo {
    std::string name;
    std::string path;             // "root:a:w"
    int type = 0;
    int16_t marker = abi::kDirectLayoutMarker;
    std::vector<QIndex> dims;     // used dimensions only; empty for a zero-point wave
    QIndex points = 0;
};

// Outcome of one line run on a host thread by runOnThreads.
struct ThreadResult {
    int code = 0;                 // of the thread's first failing run, else 0
    QIndex runs = 0;              // runs made, the failing one included
    std::string error;
    std::map<std::string, double> numbers;        // that thread's output variables
    std::map<std::string, std::string> strings;
};

class Host {
public:
    explicit Host(HostOptions options = {});
    ~Host();  // unloads the module and frees every wave, folder and handle of the host
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // ---- module ----------------------------------------------------------------
    // Load the file (dlopen RTLD_NOW | RTLD_LOCAL; LoadLibrary on Windows), read its
    // resources, call ZEBMain on the calling thread (from then on the host's main thread),
    // check the operation list against the registrations. Loading a second module
    // unloads the first. Never throws; problems are in the report.
    LoadReport load(const std::string& modulePath);
    // dlclose; the module's static objects are destroyed, its operations forgotten.
    void unload();
    bool isLoaded() const;
    const LoadReport& loadReport() const;
    const ModuleResources& resources() const;
    // Writes `message` into the host record, calls the module's entryProc on the calling
    // thread and returns the record's result (0x5eed when the handler did not answer).
    // Throws std::runtime_error without a module or handler.
    int64_t sendMessage(int message);
    Handle hostRecord() const;          // read fields at abi::kHostRecord offsets
    bool threadSafeCallbacks() const;   // callback 221 was answered with 0

    void setVersion(std::optional<HostVersion> version);  // takes effect at the next load
    void setAcceptThreadSafe(bool accept);

    // ---- operations and commands -------------------------------------------------
    std::vector<std::string> operationNames() const;          // registration order
    // Null if not registered; valid until the module is unloaded.
    const OperationInfo* operation(const std::string& name) const;
    // Runs one line: a registered operation or a host command (Make, String, Variable,
    // LoadText, Fill, LoadWave, SaveWave, Print, ShowWave, Echo, NewDataFolder,
    // SetDataFolder, SendMessage, Threads, ShowModule, ShowOperation). Returns 0 or the
    // error code; the message is in lastError() for the calling thread. Before an
    // operation runs, its output variables are created (0 or "") for the calling thread
    // if missing; ones it does not set keep their values. Text parameters are handles of
    // the host, disposed of after the call.
    int run(const std::string& line);
    // Calls `operation`'s execute function on the calling thread with a record the caller
    // filled; creates the output variables first. Returns the execute function's code.
    int runOperation(const std::string& operation, void* record);
    ParamRecord newRecord(const std::string& operation) const;  // throws std::out_of_range
    // Runs `line` on n new threads at once (each starting in the caller's current data
    // folder) and waits for all of them. Each thread runs it `repeats` times, stopping
    // at its first failure; the threads are started once, and none runs the line before
    // all have started.
    std::vector<ThreadResult> runOnThreads(int n, const std::string& line, QIndex repeats = 1);
    std::string lastError() const;                     // calling thread's last failure text
    // Directory that relative file names of LoadText, LoadWave and SaveWave start from
    // (empty: the working directory).
    void setFileDirectory(const std::string& dir);
    // "QuorCL: error 10002: OpenCL returned an error (see command line output)"
    std::string describeError(const std::string& operation, int code) const;

    // ---- data folders and waves ------------------------------------------------------
    // Paths: "root", "root:a:b", relative ":a" or "a" (from the calling thread's current
    // folder). Wave paths: "w", "root:a:w", ":a:w".
    Handle newDataFolder(const std::string& path);      // existing folder is fine; throws if parent missing
    void setDataFolder(const std::string& path);        // calling thread; throws std::runtime_error
    std::string currentDataFolder() const;              // "root:a"
    Handle dataFolder(const std::string& path) const;   // null if none
    // Makes (or replaces) a wave. dims: up to four sizes, {} or {0} for zero points.
    // With a marker other than 1 the record's count, type and dimension fields hold
    // nonsense, so only a module that takes the callback path reads the wave right.
    // Throws std::runtime_error on bad arguments.
    Handle makeWave(const std::string& path, int type, const std::vector<QIndex>& dims,
                    int16_t marker = abi::kDirectLayoutMarker);
    Handle wave(const std::string& path) const;         // null if none
    WaveInfo waveInfo(Handle wave) const;               // throws for an unknown handle
    void* waveData(Handle wave) const;                  // first data value inside the block
    double numericValue(Handle wave, QIndex element, int part = 0) const;  // part 1: imaginary
    void setNumericValue(Handle wave, QIndex element, double value, int part = 0);
    std::string textElement(Handle wave, QIndex element) const;
    void setTextElement(Handle wave, QIndex element, const std::string& text);
    // Label of element `element` of dimension `dim` (element -1: the dimension's own label).
    std::string dimensionLabel(Handle wave, int dim, QIndex element) const;

    // ---- variables ------------------------------------------------------------------
    // Host variables (String / Variable commands), usable by name on a command line.
    void setString(const std::string& name, const std::string& value);
    std::optional<std::string> string(const std::string& name) const;
    void setNumber(const std::string& name, double value);
    std::optional<double> number(const std::string& name) const;
    // The calling thread's output variables (V_..., S_...).
    std::optional<double> outputNumber(const std::string& name) const;
    std::optional<std::string> outputString(const std::string& name) const;
    void setOutputNumber(const std::string& name, double value);
    void setOutputString(const std::string& name, const std::string& value);

    // ---- history ----------------------------------------------------------------------
    std::string history() const;                  // text as received, carriage returns kept
    std::vector<std::string> historyLines() const;  // split at carriage returns
    // History text since the last call of takeHistory (used by the CLI to print as it goes).
    std::string takeHistory();
    void clearHistory();

    // ---- protocol inspection and fault injection ---------------------------------------
    // The latest kCallbackLogEntries callbacks, oldest first: a long run keeps no more.
    static constexpr std::size_t kCallbackLogEntries = 65536;
    std::vector<CallbackLogEntry> callbackLog() const;
    void clearCallbackLog();
    // Blocks of replaced waves not freed yet: an operation still running may hold them.
    std::size_t retiredWaveBlocks() const;
    // Answer callback `number` with `code` instead of serving it: on every call
    // (nth = 0) or only on the nth call from now (1 = the next one).
    void failCallback(int number, int code, int nth = 0);
    void clearCallbackFaults();
    // Misuse seen in callbacks: unknown handles, classic callbacks after 221 was accepted,
    // bad thread-safe records. A correct module leaves this empty.
    std::vector<std::string> protocolFaults() const;
    void clearProtocolFaults();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorhost
