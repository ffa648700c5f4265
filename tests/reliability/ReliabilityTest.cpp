/*
 * Brings the module, the host and the OpenCL layer to a known state around each test, and gives
 * tests short ways to fill waves and read them back. SetUp first loads the module through the base
 * fixture and then clears the layer and the history; TearDown removes injected memory faults, so
 * that they do not reach the next test.
 */
#include "ReliabilityTest.h"

#include <cstring>
#include <stdexcept>

namespace reliability {

// Points are stored column by column: with 3 rows, point 4 lands in cell (1, 1). A wave without
// dimensions counts as one row, which keeps the divisor from being 0.
TextCells ReadTextCells(const quorhost::Host& host, const std::string& name) {
    TextCells cells;
    Handle wave = host.wave(name);
    if (wave == nullptr) return cells;
    const quorhost::WaveInfo info = host.waveInfo(wave);
    const QIndex rows = info.dims.empty() ? 1 : info.dims[0];
    for (QIndex i = 0; i < info.points; ++i)
        cells[{i % rows, i / rows}] = host.textElement(wave, i);
    return cells;
}

void ReliabilityTest::SetUp() {
    // CTest gives these tests PoCL's two devices; run by hand, the executable
    // asks for them itself, which works only before the first OpenCL call.
    cltest::usePoclDevices("pthread basic");
    ModuleTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here.
    if (HasFatalFailure()) return;
    cltest::reset();
    host.clearHistory();
}

void ReliabilityTest::TearDown() {
    quorhost::memory::clearFaults();
    cltest::reset();
}

void ReliabilityTest::reloadModule() {
    host.unload();
    const quorhost::LoadReport& report = host.load(QUORCL_MODULE_PATH);
    ASSERT_TRUE(report.ok()) << "module failed to load again: ZEBMain returned "
                             << report.zebMainReturn;
}

void ReliabilityTest::enterFreshDataFolder() {
    const std::string path = "root:f" + std::to_string(++folders);
    host.newDataFolder(path);
    host.setDataFolder(path);
}

void ReliabilityTest::presetOutputs() {
    host.setOutputNumber("V_Flag", kUntouchedFlag);
    host.setOutputString("S_BuildLog", kUntouchedLog);
}

Handle ReliabilityTest::makeInt32Wave(const std::string& name, const std::vector<int>& values) {
    Handle wave = host.makeWave(name, kInt32Type, {static_cast<QIndex>(values.size())});
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!values.empty())
        std::memcpy(host.waveData(wave), values.data(), values.size() * sizeof(int));
    return wave;
}

// A missing wave throws, so it cannot pass for an empty one.
std::vector<int> ReliabilityTest::int32Values(const std::string& name) const {
    Handle wave = host.wave(name);
    if (wave == nullptr) throw std::runtime_error("no wave " + name);
    const auto* data = static_cast<const int*>(host.waveData(wave));
    return std::vector<int>(data, data + host.waveInfo(wave).points);
}

}  // namespace reliability
