// Hostile input: fills the runtime-parameter records of the three operations
// from the fuzzer's bytes (flags, awkward numbers, null handles, text of any
// content, waves of every type code and shape) and runs them in the stand-in
// host. Every call must return one of the module's codes, a host code passed
// through, or 0; nothing may crash, leak a handle or break the protocol.
//
// Global work sizes come from a small, finite set: a NaN or huge global size
// is a legal request for an endless run, which says nothing about the module.
#include <quorhost/Host.h>
#include <quorhost/HostServices.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

quorhost::Host* host = nullptr;
std::vector<Handle> wavePool;
Handle compiledBinary = nullptr;

const double kNumbers[] = {
    0, -0.0, 0.49, 0.5, 1, 1.4, 1.6, 2, 3, 4, 7, 8, 12, 16, 32, 64, 66, 68, 72, 100.5, 256.7,
    -0.1, -0.9, -1, -2, 1e300, -1e300, 2147483647.0, 2147483648.0, 4294967296.0,
    1.8446744073709552e19, std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
    4.9e-324};
const double kGlobalSizes[] = {0, 1, 2, 7, 16, 100.5, 0.49, -1, -0.1};
const int kTypes[] = {2, 3, 4, 5, 8, 9, 16, 17, 32, 33, 72, 73, 80, 96, 97, 0, 256, 16384};
const std::vector<std::vector<QIndex>> kShapes = {{}, {1}, {4}, {2, 2}, {3, 1, 2}};
const char* const kDestinations[] = {"fuzzBinary", "W_CompiledBinary", "", "has space", "a:b",
                                     "abcdefghijklmnopqrstuvwxyz01234"};
// Handles alive after set-up; the few waves and output variables a call may
// add stay far below the margin, a handle left behind per call does not.
long baselineHandles = 0;
constexpr long kHandleMargin = 64;
const std::string kTexts[] = {"CPU", "gpu", " GPU", "GPUS", "", "ACCELERATOR", "k", "nope",
                              "__kernel void k(int a) {}", std::string("abc\0def", 7),
                              "kernel void ("};

// Codes a call may end with: the module's own, and the host's passed through.
const std::set<int> kModuleCodes = {0,   1,   2,   3,   16,  51,   185,  187,  190,  330,  412,
                                    414, 444, 721, 804, 978, 1252, 1506, 1566, 2006, 10001, 10002};
bool IsAllowed(int code) { return kModuleCodes.count(code) || (code >= 9000 && code < 9100); }

// Every kernel argument is an int: only 4-byte by-value arguments bind, so a
// run can never hand the kernel a pointer it would follow.
const char kKernelSource[] =
    "__kernel void k(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7,\n"
    "                int a8, int a9, int a10, int a11) {}\n";

class Input {
public:
    Input(const uint8_t* data, size_t size) : p(data), n(size) {}
    uint8_t byte() { return n ? (--n, *p++) : 0; }
    bool flag() { return byte() & 1; }
    template <typename T, size_t N>
    const T& pick(const T (&items)[N]) { return items[byte() % N]; }
    double number() { return pick(kNumbers); }
    std::string text() {
        if (flag()) return pick(kTexts);
        std::string s;
        for (int len = byte() % 16; len > 0; --len) s.push_back(static_cast<char>(byte()));
        return s;
    }

private:
    const uint8_t* p;
    size_t n;
};

// Text handles the call owns, disposed of after it as the host does.
struct TextHandles {
    std::vector<Handle> handles;
    Handle make(const std::string& s) {
        Handle h = NewHandle(static_cast<QIndex>(s.size()));
        std::memcpy(*h, s.data(), s.size());
        handles.push_back(h);
        return h;
    }
    ~TextHandles() {
        for (Handle h : handles) DisposeHandle(h);
    }
};

Handle PickWave(Input& in) {
    const uint8_t choice = in.byte();
    if (choice % 16 == 0) return nullptr;
    if (choice % 16 == 1) return compiledBinary;
    return wavePool[choice % wavePool.size()];
}

// A one-dimensional wave of awkward values, of a type the input chooses.
Handle MakeFlagsWave(Input& in, const char* name) {
    const int type = in.pick(kTypes);
    const QIndex points = in.byte() % 5;
    Handle w = host->makeWave(name, type, {points});
    if (type != 0 && type != 256 && type != 16384)
        for (QIndex i = 0; i < points; ++i) host->setNumericValue(w, i, in.number());
    return w;
}

void FillFlag(quorhost::ParamRecord& r, Input& in, const char* flag) {
    const std::string f(flag);
    r.setInt(f + "FlagEncountered", in.flag());
    r.setInt(f + "FlagParamsSet", in.flag());
}

int RunQuorCL(Input& in, TextHandles& texts) {
    quorhost::ParamRecord r = host->newRecord("QuorCL");
    for (const char* flag : {"PLTM", "DEV", "DTYP", "SRCT", "SRCB", "KERN", "MFLG", "Z"})
        FillFlag(r, in, flag);
    r.setDouble("platform", in.number());
    r.setDouble("device", in.number());
    r.setDouble("quiet", in.number());
    r.setHandle("deviceType", in.flag() ? texts.make(in.text()) : nullptr);
    r.setHandle("sourceText", in.flag() ? texts.make(in.flag() ? kKernelSource : in.text())
                                        : nullptr);
    r.setHandle("kernelName", in.flag() ? texts.make(in.flag() ? "k" : in.text()) : nullptr);
    r.setHandle("sourceBinary", PickWave(in));
    r.setInt("GSZEFlagEncountered", in.byte() % 8 != 0);
    for (const char* g : {"globalSize0", "globalSize1", "globalSize2"})
        r.setDouble(g, in.pick(kGlobalSizes));
    r.setInt("WGRPFlagEncountered", in.flag());
    for (const char* w : {"wgSize0", "wgSize1", "wgSize2"}) r.setDouble(w, in.number());
    r.setHandle("memoryFlagsWave", in.flag() ? MakeFlagsWave(in, "fuzzFlags") : nullptr);
    const int numWaves = in.byte() % 14;
    r.setInt("dataWavesEncountered", numWaves > 0);
    for (int i = 0; i < numWaves && i < 12; ++i) {
        r.setInt("dataWavesParamsSet", 1, i);
        r.setHandle("dataWaves", PickWave(in), i);
    }
    return host->runOperation("QuorCL", r.data());
}

int RunQuorCLCompile(Input& in, TextHandles& texts) {
    quorhost::ParamRecord r = host->newRecord("QuorCLCompile");
    for (const char* flag : {"PLTM", "DEV", "DTYP", "DEST", "Z"}) FillFlag(r, in, flag);
    r.setDouble("platform", in.number());
    r.setDouble("device", in.number());
    r.setDouble("quiet", in.number());
    r.setHandle("deviceType", in.flag() ? texts.make(in.text()) : nullptr);
    r.setDataFolderAndName("destination", in.flag() ? host->dataFolder("root") : nullptr,
                           in.pick(kDestinations));
    r.setInt("programSourceEncountered", in.byte() % 8 != 0);
    r.setHandle("programSource",
                in.flag() ? texts.make(in.flag() ? kKernelSource : in.text()) : nullptr);
    return host->runOperation("QuorCLCompile", r.data());
}

int RunQuorCLInfo() {
    quorhost::ParamRecord r = host->newRecord("QuorCLInfo");
    return host->runOperation("QuorCLInfo", r.data());
}

void Fail(const char* what, int code) {
    std::fprintf(stderr, "fuzz: %s (code %d)\n", what, code);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    host = new quorhost::Host();
    if (!host->load(QUORCL_MODULE_PATH).ok()) Fail("module did not load", 0);
    int n = 0;
    for (int type : kTypes)
        for (const std::vector<QIndex>& shape : kShapes)
            wavePool.push_back(host->makeWave("w" + std::to_string(n++), type, shape));
    host->setString("fuzzSource", kKernelSource);
    if (host->run("QuorCLCompile fuzzSource") != 0) Fail("the fuzz kernel did not build", 0);
    compiledBinary = host->wave("W_CompiledBinary");
    baselineHandles = quorhost::memory::liveHandles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    int code = 0;
    {
        TextHandles texts;
        switch (in.byte() % 8) {
            case 0: code = RunQuorCLInfo(); break;
            case 1:
            case 2: code = RunQuorCLCompile(in, texts); break;
            default: code = RunQuorCL(in, texts); break;
        }
    }
    if (!IsAllowed(code)) Fail("an unlisted result", code);
    if (quorhost::memory::liveHandles() > baselineHandles + kHandleMargin)
        Fail("handles left behind", static_cast<int>(quorhost::memory::liveHandles()));
    if (!host->protocolFaults().empty()) Fail(host->protocolFaults().front().c_str(), 0);
    if (quorhost::memory::badDisposals() != 0) Fail("a bad disposal", 0);
    host->clearHistory();
    host->clearCallbackLog();
    return 0;
}
