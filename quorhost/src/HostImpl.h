// State of one host and the internal routines its parts share. Every routine named
// ...Locked expects the caller to hold Impl::mutex.
#pragma once

#include <quorhost/Errors.h>
#include <quorhost/Host.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace quorhost {

// A failure with the host error code to report.
struct HostError : std::runtime_error {
    HostError(int code, const std::string& what) : std::runtime_error(what), code(code) {}
    int code;
};

// Names of waves, folders and variables compare without regard to case.
bool sameName(const std::string& a, const std::string& b);
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct Folder;
class LineReader;

struct Wave {
    std::string name;
    Folder* folder = nullptr;
    Handle handle = nullptr;      // master pointer; its block is the wave record
    char* allocation = nullptr;   // aligned allocation that holds the block
    int type = 0;
    int16_t marker = abi::kDirectLayoutMarker;
    QIndex dims[abi::kMaxDimensions] = {0, 0, 0, 0};
    QIndex points = 0;
    std::vector<std::string> text;                       // text waves
    std::map<std::pair<int, QIndex>, std::string> labels;  // (dimension, element or -1)

    char* data() const { return *handle + abi::kWaveRecord.data; }
    int usedDims() const;
};

struct Folder {
    std::string name;
    Folder* parent = nullptr;
    Handle handle = nullptr;
    std::map<std::string, std::unique_ptr<Folder>, CaseLess> folders;
    std::map<std::string, std::unique_ptr<Wave>, CaseLess> waves;
    std::string path() const;  // "root:a:b"
};

struct ThreadState {
    uint64_t serial = 0;       // which thread of that id: ids are reused after a thread ends
    Folder* folder = nullptr;  // current data folder
    std::map<std::string, double, CaseLess> numbers;        // output variables V_...
    std::map<std::string, std::string, CaseLess> strings;   // output variables S_...
    std::string lastError;
    const OperationInfo* running = nullptr;  // operation whose execute function runs here
};

// Byte size of one value of a numeric type (the complex bit ignored), 0 for the others.
int valueBytes(int type);
bool isValidType(int type);
double readValue(int type, const char* data, QIndex valueIndex);
void writeValue(int type, char* data, QIndex valueIndex, double v);
std::string typeName(int type);

struct Host::Impl {
    explicit Impl(HostOptions o);
    ~Impl();

    mutable std::mutex mutex;
    HostOptions options;

    // module
    void* library = nullptr;
    std::string modulePath;
    LoadReport report;
    ModuleResources resources;
    Handle hostRecord = nullptr;
    bool loading = false;
    bool threadSafeAccepted = false;
    std::thread::id mainThread;
    std::vector<std::unique_ptr<OperationInfo>> operations;

    // data
    std::unique_ptr<Folder> root;
    std::unordered_map<Handle, Wave*> wavesByHandle;
    std::unordered_map<Handle, Folder*> foldersByHandle;
    std::map<std::thread::id, ThreadState> threads;
    std::map<std::string, std::string, CaseLess> strings;
    std::map<std::string, double, CaseLess> numbers;
    std::string fileBase;  // relative file names of commands are taken from here

    // output and inspection
    std::string historyText;
    std::size_t historyTaken = 0;
    std::deque<CallbackLogEntry> log;  // the latest Host::kCallbackLogEntries
    std::vector<std::string> faults;
    struct CallbackFault {
        int code;
        int nth;  // 0: every call
    };
    std::map<int, CallbackFault> callbackFaults;

    // data model (DataModel.cpp)
    ThreadState& threadLocked();
    Folder* newFolderLocked(Folder* parent, const std::string& name);
    Folder* findFolderLocked(const std::string& path) const;   // null if none
    Folder* folderOrThrowLocked(const std::string& path) const;
    // Splits "root:a:w" into its folder (which must exist) and the last name.
    Folder* splitPathLocked(const std::string& path, std::string* name) const;
    Wave* findWaveLocked(const std::string& path) const;
    Wave* waveOfLocked(Handle h) const;  // null if not a wave of this host
    Wave* makeWaveLocked(Folder* f, const std::string& name, int type, const std::vector<QIndex>& dims,
                         int16_t marker, bool overwrite);
    void freeWave(Wave* w);
    // A replaced wave block may still be written by an operation that holds its data
    // address (two threads making the same wave); it is freed once every operation that
    // was running when it was replaced has ended, so that operations overlapping without
    // end on several threads do not hold every block replaced meanwhile.
    void retireAllocationLocked(void* allocation);
    std::uint64_t operationStartedLocked();  // the operation's number
    void operationEndedLocked(std::uint64_t number);
    std::uint64_t operationsStarted = 0;
    std::set<std::uint64_t> runningOperations;
    struct RetiredAllocation {
        void* allocation;
        std::uint64_t operationsStartedBefore;  // those numbered below may hold it
    };
    std::deque<RetiredAllocation> retiredAllocations;  // oldest first
    void freeFolder(Folder* f);
    void appendHistoryLocked(const std::string& text);
    void noteFaultLocked(const std::string& what);

    // callbacks (Callbacks.cpp)
    intptr_t serveLocked(int number, const intptr_t* items, int numItems);
    intptr_t registerOperationLocked(const intptr_t* items, int numItems);

    // operations (OperationCall.cpp)
    const OperationInfo* findOperationLocked(const std::string& name) const;
    int callOperation(const OperationInfo& op, void* record);  // not locked: runs module code
    int runOperationLine(const OperationInfo& op, const std::string& args);

    // a number (literal or numeric variable) or a string (quoted or string variable)
    double numberValueLocked(LineReader& in);
    std::string stringValueLocked(LineReader& in);

    // host commands (Commands.cpp); returns the code
    int runLine(Host& host, const std::string& line);

    std::string describeErrorLocked(const std::string& operation, int code) const;
};

// Registry of live hosts by host record, for the callback entry.
void registerHostRecord(Handle record, Host::Impl* impl);
void unregisterHostRecord(Handle record);
extern "C" intptr_t QuorHostCallBack(void* arg);

// Host version the active host reports through GetQuorFileVersion.
void setActiveVersion(const std::optional<HostVersion>& v);

std::string formatNumber(double v);  // shortest text that reads back exactly

}  // namespace quorhost
