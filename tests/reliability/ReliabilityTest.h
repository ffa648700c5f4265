// Fixture of the reliability tests: the module in the stand-in host with the
// OpenCL test layer watching, ways to start a call from a known state (a
// fresh module, an empty pool, a fresh data folder) and to read back what a
// call left behind.
#pragma once

#include <quorhost/HostServices.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "layer/OpenCLTestLayer.h"
#include "support/ModuleTest.h"

namespace reliability {

constexpr int kInt8Type = 0x08;
constexpr int kInt32Type = 0x20;

// Output variables set to values no call gives them, to see whether a call
// touched them.
constexpr double kUntouchedFlag = 4242;
const char kUntouchedLog[] = "untouched";

// The cells of a text wave by (row, column).
using TextCells = std::map<std::pair<QIndex, QIndex>, std::string>;
// Empty when there is no such wave.
TextCells ReadTextCells(const quorhost::Host& host, const std::string& wave);

class ReliabilityTest : public ModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Unloads the module (its context cache and queue pool go with it) and
    // loads it again, so that the next call starts from nothing.
    void reloadModule();
    // A new, empty data folder as the calling thread's current one.
    void enterFreshDataFolder();

    void presetOutputs();
    std::optional<double> vFlag() const { return host.outputNumber("V_Flag"); }
    std::optional<std::string> buildLog() const { return host.outputString("S_BuildLog"); }
    std::string printed() const { return host.history(); }

    Handle makeInt32Wave(const std::string& name, const std::vector<int>& values);
    std::vector<int> int32Values(const std::string& name) const;

private:
    int folders = 0;
};

}  // namespace reliability
