// One host thread of the soak: a run of mixed calls of the three operations
// in its own data folder, each result checked against values computed here.
#pragma once

#include <quorhost/Host.h>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ReliabilityTest.h"

namespace reliability {

// The program every run and compile uses, and what the report must show.
struct SoakSetting {
    std::string sourceVariable;               // host string holding the program
    std::vector<std::string> sharedBinaries;  // one binary wave per device
    std::vector<std::string> deviceNames;     // as OpenCL names them, by device index
    TextCells platformReport, deviceReport;   // of a report made alone
};

extern const char kSoakProgram[];

enum class SoakCall { binaryRun, sourceRun, compile, report };
const char* NameOf(SoakCall call);

class SoakWorker {
public:
    SoakWorker(quorhost::Host& host, const SoakSetting& setting, int index, unsigned seed);

    // On the worker's own thread.
    void run(int calls);

    std::atomic<int> callsDone{0};
    std::atomic<int> current{-1};  // the SoakCall under way, -1 between calls
    std::map<SoakCall, int> callsMade;
    int failureCount = 0;
    std::vector<std::string> failures;  // the first few

private:
    void prepareWaves();
    void runKernel(bool fromSource, int device);
    void compile(int device);
    void report();
    void check(bool ok, const std::string& what);
    int randomInt(int low, int high);

    quorhost::Host& host;
    const SoakSetting& setting;
    const int index;
    std::mt19937 random;
    std::vector<bool> ownBinary;  // per device: "mybin<d>" was compiled here
};

}  // namespace reliability
