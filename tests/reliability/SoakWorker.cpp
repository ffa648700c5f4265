/*
 * Plays one thread of a long mixed run: it makes random calls into the module and checks each
 * result against values worked out on the host. run prepares the worker's waves in a folder of its
 * own, then picks a kind of call and a device again and again. runKernel fills the inputs, runs
 * one of four kernels and compares the output, compile leaves a binary that later kernel runs may
 * use, and report compares the device report with the expected one. Workers are given the host and
 * the setting by reference, while failures are gathered in each worker by check.
 */
#include "SoakWorker.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace reliability {

namespace {

// kPoints must stay a multiple of kGroup, since OpenCL 1.x refuses a global size that the group
// size does not divide; here 64 points make 4 groups of 16.
constexpr int kPoints = 64;
constexpr int kGroup = 16;
constexpr int kFloat32Type = 0x02;
constexpr std::size_t kFailuresKept = 10;

// T must match the element type of the wave, as nothing here checks it. A missing wave gives an
// empty vector, which differs from the 64 expected values and so shows up as a failed check.
template <typename T>
std::vector<T> ValuesOf(const quorhost::Host& host, const std::string& name) {
    Handle wave = host.wave(name);
    if (wave == nullptr) return {};
    const auto* data = static_cast<const T*>(host.waveData(wave));
    return std::vector<T>(data, data + host.waveInfo(wave).points);
}

// The wave must exist already and have room for all the values; neither is tested before the copy.
template <typename T>
void SetValues(quorhost::Host& host, const std::string& name, const std::vector<T>& values) {
    std::memcpy(host.waveData(host.wave(name)), values.data(), values.size() * sizeof(T));
}

}  // namespace

// Four kernels, one per way the waves take part: write-only, read-only and
// by-value; staged transfers and local memory; host memory; plain buffers.
const char kSoakProgram[] =
    "kernel void scale(global float* out, global const float* in, float factor) {\n"
    "  size_t i = get_global_id(0); out[i] = in[i] * factor; }\n"
    "kernel void reverse(global int* dst, global const int* src, local int* tmp) {\n"
    "  size_t i = get_global_id(0), l = get_local_id(0), n = get_local_size(0);\n"
    "  tmp[l] = src[i];\n"
    "  barrier(CLK_LOCAL_MEM_FENCE);\n"
    "  dst[i] = tmp[n - 1 - l] * 2 + 1; }\n"
    "kernel void bump(global int* a, int v) { a[get_global_id(0)] += v; }\n"
    "kernel void square(global int* a) { size_t i = get_global_id(0); a[i] = a[i] * a[i]; }\n";

const char* NameOf(SoakCall call) {
    switch (call) {
        case SoakCall::binaryRun: return "QuorCL /SRCB";
        case SoakCall::sourceRun: return "QuorCL /SRCT";
        case SoakCall::compile: return "QuorCLCompile";
        case SoakCall::report: return "QuorCLInfo";
    }
    return "?";
}

// ownBinary has one flag per device, in step with sharedBinaries. The same seed and setting lead
// the worker to draw from the same random sequence.
SoakWorker::SoakWorker(quorhost::Host& host, const SoakSetting& setting, int index, unsigned seed)
    : host(host),
      setting(setting),
      index(index),
      random(seed),
      ownBinary(setting.sharedBinaries.size(), false) {}

// Both ends are included, and low must not be above high.
int SoakWorker::randomInt(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

// Failures beyond the first ten are counted but their text is dropped, so a run that fails all the
// time does not pile up messages. callsDone rises only after a call has ended, so the number in
// the text counts from 0.
void SoakWorker::check(bool ok, const std::string& what) {
    if (ok) return;
    ++failureCount;
    if (failures.size() < kFailuresKept)
        failures.push_back("thread " + std::to_string(index) + ", call " +
                           std::to_string(callsDone.load()) + ": " + what);
}

void SoakWorker::prepareWaves() {
    const std::string folder = "root:t" + std::to_string(index);
    host.newDataFolder(folder);
    host.setDataFolder(folder);
    for (const char* name : {"out", "in"}) host.makeWave(name, kFloat32Type, {kPoints});
    host.makeWave("factor", kFloat32Type, {1});
    for (const char* name : {"dst", "src", "a"}) host.makeWave(name, kInt32Type, {kPoints});
    host.makeWave("v", kInt32Type, {1});
    host.makeWave("tmp", kInt32Type, {1});
    // The 16 ints of one group need 16 * 4 = 64 bytes. The braces make a vector with the single
    // value 64; parentheses would make one of 64 zeros.
    SetValues(host, "tmp", std::vector<int>{kGroup * 4});  // bytes of local memory
    auto flags = [&](const char* name, const std::vector<int>& words) {
        host.makeWave(name, kInt32Type, {static_cast<QIndex>(words.size())});
        SetValues(host, name, words);
    };
    // Each wave of flags has one word for each wave on the command line, in the same order: fScale
    // goes with out, in, factor. The word 0x20 stands at factor and v, the two arguments passed by
    // value.
    flags("fScale", {0x02, 0x04, 0x20});
    flags("fReverse", {0x42, 0x44, 0x10});
    flags("fBump", {0x08, 0x20});
}

void SoakWorker::run(int calls) {
    prepareWaves();
    for (int i = 0; i < calls; ++i) {
        const int pick = randomInt(0, 99);
        // There must be at least one shared binary, or the range would run from 0 to -1.
        const int device = randomInt(0, static_cast<int>(setting.sharedBinaries.size()) - 1);
        // Of 100 equally likely picks, 70 run a binary, 6 run from source (70 to 75), 6 compile
        // (76 to 81) and 18 ask for the report.
        const SoakCall call = pick < 70   ? SoakCall::binaryRun
                              : pick < 76 ? SoakCall::sourceRun
                              : pick < 82 ? SoakCall::compile
                                          : SoakCall::report;
        // current names the kind of call for as long as it runs and goes back to -1 between calls.
        current = static_cast<int>(call);
        ++callsMade[call];
        switch (call) {
            case SoakCall::binaryRun: runKernel(false, device); break;
            case SoakCall::sourceRun: runKernel(true, device); break;
            case SoakCall::compile: compile(device); break;
            case SoakCall::report: report(); break;
        }
        current = -1;
        ++callsDone;
    }
}

void SoakWorker::runKernel(bool fromSource, int device) {
    std::string program = "/SRCT=" + setting.sourceVariable;
    if (!fromSource) {
        // The worker's own binary is a choice only once compile has made one for this device; then
        // it is used about half of the time.
        const bool own = ownBinary[device] && randomInt(0, 1) == 1;
        program = "/SRCB=" + (own ? "mybin" + std::to_string(device) : setting.sharedBinaries[device]);
    }
    const std::string common = "QuorCL /DEV=" + std::to_string(device) + " " + program +
                               " /GSZE={" + std::to_string(kPoints) + ",1,1} ";
    const int kernel = randomInt(0, 3);
    std::string line;
    // The check is built before the run and called after the branch has ended, so the lambdas copy
    // the inputs; references to the vectors would dangle by then.
    std::function<void()> verify;
    if (kernel == 0) {
        std::vector<float> in(kPoints);
        // Whole numbers up to 100 times a factor up to 8 reach at most 800, which a float holds
        // exactly, so the outputs can be compared with ==.
        for (float& x : in) x = static_cast<float>(randomInt(-100, 100));
        const float factor = static_cast<float>(randomInt(-8, 8));
        SetValues(host, "in", in);
        SetValues(host, "factor", std::vector<float>{factor});
        // NaN is equal to nothing, so a point the kernel did not write fails the comparison.
        SetValues(host, "out", std::vector<float>(kPoints, std::numeric_limits<float>::quiet_NaN()));
        line = common + "/KERN=\"scale\" /MFLG=fScale out, in, factor";
        verify = [=] {
            std::vector<float> expected;
            for (float x : in) expected.push_back(x * factor);
            check(ValuesOf<float>(host, "out") == expected, "scale: wrong output");
            check(ValuesOf<float>(host, "in") == in, "scale: read-only input changed");
        };
    } else if (kernel == 1) {
        std::vector<int> src(kPoints);
        for (int& x : src) x = randomInt(-100000, 100000);
        SetValues(host, "src", src);
        // The results lie between -199999 and 200001, far from this fill value, so an unwritten
        // point stands out.
        SetValues(host, "dst", std::vector<int>(kPoints, 0x7eadbeef));
        line = common + "/WGRP={" + std::to_string(kGroup) +
               ",1,1} /KERN=\"reverse\" /MFLG=fReverse dst, src, tmp";
        verify = [=] {
            std::vector<int> expected(kPoints);
            // The order is reversed inside each group, not over the whole wave: point 18 is place
            // 2 of group 1 and takes src[16 + 13], so src[29] * 2 + 1.
            for (int i = 0; i < kPoints; ++i) {
                const int group = i / kGroup, local = i % kGroup;
                expected[i] = src[group * kGroup + (kGroup - 1 - local)] * 2 + 1;
            }
            check(ValuesOf<int>(host, "dst") == expected, "reverse: wrong output");
        };
    } else if (kernel == 2) {
        std::vector<int> a(kPoints);
        for (int& x : a) x = randomInt(-100000, 100000);
        const int v = randomInt(-1000, 1000);
        SetValues(host, "a", a);
        SetValues(host, "v", std::vector<int>{v});
        line = common + "/KERN=\"bump\" /MFLG=fBump a, v";
        verify = [=] {
            std::vector<int> expected;
            for (int x : a) expected.push_back(x + v);
            check(ValuesOf<int>(host, "a") == expected, "bump: wrong output");
        };
    } else {
        std::vector<int> a(kPoints);
        // The limit keeps the square inside an int: 40000 * 40000 is 1600000000, below 2147483647.
        for (int& x : a) x = randomInt(-40000, 40000);
        SetValues(host, "a", a);
        line = common + "/KERN=\"square\" a";
        verify = [=] {
            std::vector<int> expected;
            for (int x : a) expected.push_back(x * x);
            check(ValuesOf<int>(host, "a") == expected, "square: wrong output");
        };
    }
    // The preset keeps a 0 left by an earlier call from passing as the result of this one.
    host.setOutputNumber("V_Flag", kUntouchedFlag);
    const int code = host.run(line);
    check(code == 0, line + " returned " + std::to_string(code) + ": " + host.lastError());
    check(host.outputNumber("V_Flag") == 0.0, line + ": V_Flag is not 0");
    // After a failed run the output is not compared, so one fault is not reported twice over.
    if (code == 0) verify();
}

// The destination is named after the device, mybin1 for device 1, which is the name runKernel
// builds when it picks the worker's own binary.
void SoakWorker::compile(int device) {
    const std::string destination = "mybin" + std::to_string(device);
    const std::string line = "QuorCLCompile /DEV=" + std::to_string(device) + " /DEST=" +
                             destination + " " + setting.sourceVariable;
    host.setOutputNumber("V_Flag", kUntouchedFlag);
    const int code = host.run(line);
    check(code == 0, line + " returned " + std::to_string(code));
    check(host.outputNumber("V_Flag") == 0.0, line + ": V_Flag is not 0");
    Handle wave = host.wave(destination);
    // The null test comes first because the rest reads the wave's details.
    check(wave != nullptr && host.waveInfo(wave).type == kInt8Type &&
              host.waveInfo(wave).points > 0,
          line + ": no binary wave");
    // Later runs use it, which shows that it is a working binary for the device.
    if (code == 0 && wave != nullptr) ownBinary[device] = true;
}

void SoakWorker::report() {
    const int code = host.run("QuorCLInfo");
    check(code == 0, "QuorCLInfo returned " + std::to_string(code));
    const TextCells platforms = ReadTextCells(host, "M_OpenCLPlatforms");
    const TextCells devices = ReadTextCells(host, "M_OpenCLDevices0");
    check(platforms == setting.platformReport, "QuorCLInfo: platform report differs");
    check(devices == setting.deviceReport, "QuorCLInfo: device report differs");
    // Names are expected in row 1, with one column per device. A missing cell counts as a failure
    // and is never read.
    for (std::size_t d = 0; d < setting.deviceNames.size(); ++d) {
        const auto cell = devices.find({1, static_cast<QIndex>(d)});
        check(cell != devices.end() && cell->second == setting.deviceNames[d],
              "QuorCLInfo: wrong name of device " + std::to_string(d));
    }
}

}  // namespace reliability
