// Fixture of the kernel-run tests: the module loaded into the stand-in host,
// the OpenCL test layer reset and the history empty at the start of each case,
// and short ways to make waves, fill them and read them back.
#pragma once

#include "layer/OpenCLTestLayer.h"
#include "support/CaseDevice.h"
#include "support/ModuleTest.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace ops {

// Type codes of the host's waves, as the tests write them.
namespace wt = quorhost::abi::type;

// A wave's values as the tests write and read them.
using Values = std::vector<double>;

// The device a case meets and how its waves reach the kernel: PoCL, which
// shares host memory, or the layer's discrete mode, which does not; buffers
// copied in and back, or (bufferWord 0x08) made over the waves'
// own memory, synced by maps.
struct DeviceMemory {
    const char* name;
    bool discrete;
    int bufferWord;
};
// Every combination, shared memory with copied buffers (no flags) first.
extern const std::vector<DeviceMemory> deviceMemories;
void PrintTo(const DeviceMemory& memory, std::ostream* out);

class KernelTest : public ModuleTest {
protected:
    void SetUp() override;

    // A wave of `type` with the given dimensions, every value 0.
    Handle makeWave(const std::string& name, int type, const std::vector<QIndex>& dims);
    // A one-dimensional wave holding `values` (and `imaginary` parts for a complex type).
    Handle makeWaveWith(const std::string& name, int type, const std::vector<double>& values,
                        const std::vector<double>& imaginary = {});
    std::vector<double> values(const std::string& name, int part = 0) const;
    Handle wave(const std::string& name) const;
    void* waveData(const std::string& name) const;

    // The device memory of the case; a reset of the layer turns it off again.
    void useDeviceMemory(const DeviceMemory& memory);
    // The words with the case's buffer word added to each that makes a buffer.
    Values bufferWords(Values words) const;
    // "/MFLG=<name> " over a new wave of `count` buffer words, or "" when the
    // case adds no word: then every buffer is as without flags.
    std::string bufferFlagsOption(const std::string& name, std::size_t count);

    // Runs "QuorCL <arguments>" on the calling thread.
    int quorCL(const std::string& arguments) { return run("QuorCL " + arguments); }
    double vFlag() const;
    // History since the start of the case (or the last clearHistory).
    std::string printed() const { return host.history(); }

    DeviceMemory memory = deviceMemories.front();
};

// Whether platform 0 is the Oclgrind simulator, which answers a few cases
// its own way; such a case states both answers.
bool OnOclgrind();

// Calls of one function in the layer's log whose field `field` equals `value`.
std::vector<cltest::CallRecord> callsWhere(const std::string& function, const std::string& field,
                                           long long value);
// Position of the first call of `function` in the whole log, or -1.
long firstCallIndex(const std::vector<cltest::CallRecord>& log, const std::string& function);
long lastCallIndex(const std::vector<cltest::CallRecord>& log, const std::string& function);

}  // namespace ops
