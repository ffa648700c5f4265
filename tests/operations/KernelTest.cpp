/*
 * Gives each case a reset OpenCL layer and an empty history, then makes its waves and reads
 * results back through the host. useDeviceMemory picks the memory setup, whose buffer word
 * bufferWords and bufferFlagsOption put into flag waves. Asking for a missing wave or V_Flag
 * throws, so a wrong name ends the case instead of passing a null handle on. The free functions at
 * the end search call logs.
 */
#include "KernelTest.h"

#include <stdexcept>

namespace ops {

namespace {
// Memory-flag words as the user writes them.
constexpr int kUseHostMemory = 0x08, kLocalMemory = 0x10, kByValue = 0x20;
}  // namespace

// The first entry is the fixture's default, so reordering changes the cases that never call
// useDeviceMemory.
const std::vector<DeviceMemory> deviceMemories{
    {"shared", false, 0},
    {"sharedHostMemory", false, kUseHostMemory},
    {"discrete", true, 0},
    {"discreteHostMemory", true, kUseHostMemory},
};

void PrintTo(const DeviceMemory& memory, std::ostream* out) { *out << memory.name; }

void KernelTest::SetUp() {
    ModuleTest::SetUp();
    cltest::reset();
    host.clearHistory();
}

// Call it after SetUp, and again after a later cltest::reset(): the reset ends discrete mode but
// leaves memory, and so the buffer word, as chosen.
void KernelTest::useDeviceMemory(const DeviceMemory& chosen) {
    memory = chosen;
    cltest::setDiscreteMemory(memory.discrete);
}

// Local-memory and by-value words make no buffer and pass unchanged. With buffer word 0x08, {0,
// 0x01, 0x10} becomes {0x08, 0x09, 0x10}.
Values KernelTest::bufferWords(Values words) const {
    for (double& word : words)
        if ((static_cast<int>(word) & (kLocalMemory | kByValue)) == 0)
            word = static_cast<int>(word) | memory.bufferWord;
    return words;
}

// The trailing space lets the result be joined directly to the next argument, and the empty string
// fits the same place.
std::string KernelTest::bufferFlagsOption(const std::string& name, std::size_t count) {
    if (memory.bufferWord == 0) return "";
    makeWaveWith(name, wt::kInt32, bufferWords(Values(count, 0)));
    return "/MFLG=" + name + " ";
}

Handle KernelTest::makeWave(const std::string& name, int type, const std::vector<QIndex>& dims) {
    return host.makeWave(name, type, dims);
}

// Missing imaginary parts are left as makeWave set them; those beyond the length of values are
// ignored.
Handle KernelTest::makeWaveWith(const std::string& name, int type, const std::vector<double>& values,
                                const std::vector<double>& imaginary) {
    Handle h = host.makeWave(name, type, {static_cast<QIndex>(values.size())});
    for (std::size_t i = 0; i < values.size(); ++i) {
        host.setNumericValue(h, static_cast<QIndex>(i), values[i]);
        if (i < imaginary.size()) host.setNumericValue(h, static_cast<QIndex>(i), imaginary[i], 1);
    }
    return h;
}

Handle KernelTest::wave(const std::string& name) const {
    Handle h = host.wave(name);
    if (h == nullptr) throw std::runtime_error("no wave " + name);
    return h;
}

std::vector<double> KernelTest::values(const std::string& name, int part) const {
    Handle h = wave(name);
    const QIndex points = host.waveInfo(h).points;
    std::vector<double> out;
    for (QIndex i = 0; i < points; ++i) out.push_back(host.numericValue(h, i, part));
    return out;
}

void* KernelTest::waveData(const std::string& name) const { return host.waveData(wave(name)); }

double KernelTest::vFlag() const {
    const std::optional<double> v = host.outputNumber("V_Flag");
    if (!v) throw std::runtime_error("V_Flag does not exist");
    return *v;
}

bool OnOclgrind() {
    const std::vector<cl_platform_id> platforms = cltest::realPlatforms();
    return !platforms.empty() && cltest::platformName(platforms[0]) == "Oclgrind";
}

// Each logged call of the function must carry the field, since at() throws std::out_of_range
// otherwise.
std::vector<cltest::CallRecord> callsWhere(const std::string& function, const std::string& field,
                                           long long value) {
    std::vector<cltest::CallRecord> out;
    for (const cltest::CallRecord& call : cltest::callLog(function))
        if (call.fields.at(field) == value) out.push_back(call);
    return out;
}

long firstCallIndex(const std::vector<cltest::CallRecord>& log, const std::string& function) {
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].function == function) return static_cast<long>(i);
    return -1;
}

long lastCallIndex(const std::vector<cltest::CallRecord>& log, const std::string& function) {
    // Testing before decrementing keeps the unsigned index from wrapping: size 3 visits 2, 1, 0,
    // and an empty log visits nothing.
    for (std::size_t i = log.size(); i-- > 0;)
        if (log[i].function == function) return static_cast<long>(i);
    return -1;
}

}  // namespace ops
