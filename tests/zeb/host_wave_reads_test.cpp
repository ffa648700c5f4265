// The wave services on their natural road: QuorCL reads its /MFLG wave point
// by point and a local-memory size wave whole, before any OpenCL call. Each
// case runs on a wave the module reads itself and on one whose record it does
// not know, where the same answer must come through the host's callbacks.
#include <gtest/gtest.h>
#include <quorhost/Host.h>

#include <string>
#include <vector>

#include "HostTestSupport.h"

using namespace hosttest;
namespace hostabi = quorhost::abi;

namespace {

constexpr int16_t kUnknownMarker = 0;
constexpr const char* kKernelFlags = "/SRCT=\"k\" /KERN=\"k\" /GSZE={1,1,1}";

struct ReadCase {
    const char* name;
    int type;
    std::vector<QIndex> dims;
    std::vector<double> values;  // of the wave under test, element by element
    bool asLocalMemorySize;      // else: the /MFLG wave itself
    int expectedCode;
    int callbackWhenUnknown;     // the read the host must serve for an unknown record
};

const ReadCase kReadCases[] = {
    // name, type, dims, values, asLocalMemorySize, expectedCode, callbackWhenUnknown
    // A negative memory-flag word is refused as soon as it is read.
    {"negativeFlag", hostabi::type::kFloat64, {1}, {-1}, false, 51,
     hostabi::cb::kMDGetNumericWavePointValue},
    // The second word 0x06 (write-only and read-only) is refused by the engine.
    {"secondFlagRefused", hostabi::type::kInt32, {2}, {1, 6}, false, 187,
     hostabi::cb::kMDGetNumericWavePointValue},
    // 200 (0xC8) holds use-host-memory with staged transfer; read as a signed
    // byte it would be negative and give 51 instead.
    {"unsignedFlagRefused", hostabi::type::kUInt8, {2}, {0, 200}, false, 187,
     hostabi::cb::kMDGetNumericWavePointValue},
    // Dimensions are counted before any point is read.
    {"twoDimensionalFlags", hostabi::type::kFloat64, {1, 2}, {1, 1}, false, 444,
     hostabi::cb::kMDGetWaveDimensions},
    // A local-memory size is read as a double; a negative size is a runtime error.
    {"negativeLocalSize", hostabi::type::kFloat64, {1}, {-1}, true, 1506,
     hostabi::cb::kMDGetDPDataFromNumericWave},
    {"negativeLocalSizeInt16", hostabi::type::kInt16, {1}, {-3}, true, 1506,
     hostabi::cb::kMDGetDPDataFromNumericWave},
    // A text wave has no numeric value to give.
    {"textLocalSize", hostabi::type::kText, {1}, {}, true, 412,
     hostabi::cb::kMDGetDPDataFromNumericWave},
};

}  // namespace

class WaveReadsThroughQuorCL : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadModule(host).ok()) << Joined(host.loadReport().errors); }

    void expectSameAnswerOnBothPaths(const ReadCase& c) {
        for (bool direct : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (direct ? ", read directly" : ", through the host"));
            const int16_t marker = direct ? hostabi::kDirectLayoutMarker : kUnknownMarker;
            Handle wave = host.makeWave("probe", c.type, c.dims, marker);
            for (std::size_t i = 0; i < c.values.size(); ++i)
                host.setNumericValue(wave, static_cast<QIndex>(i), c.values[i]);
            host.clearCallbackLog();

            std::string line = std::string("QuorCL ") + kKernelFlags;
            if (c.asLocalMemorySize)
                line += " /MFLG=localFlags a, probe";
            else
                line += std::string(" /MFLG=probe ") + (c.values.size() == 2 ? "a, b" : "a");
            EXPECT_EQ(host.run(line), c.expectedCode) << host.lastError();

            const auto aboutProbe = CallbacksAbout(host, wave);
            if (direct) {
                EXPECT_TRUE(aboutProbe.empty()) << "callback " << aboutProbe.front().number;
            } else {
                bool served = false;
                for (const auto& e : aboutProbe) served = served || e.number == c.callbackWhenUnknown;
                EXPECT_TRUE(served) << "no callback " << c.callbackWhenUnknown;
            }
        }
        EXPECT_TRUE(host.protocolFaults().empty()) << Joined(host.protocolFaults());
    }

    quorhost::Host host;
};

TEST_F(WaveReadsThroughQuorCL, memoryFlagWavesAndLocalSizesGiveTheSameAnswerOnBothPaths) {
    host.makeWave("a", hostabi::type::kFloat32, {4});
    host.makeWave("b", hostabi::type::kFloat32, {4});
    Handle localFlags = host.makeWave("localFlags", hostabi::type::kFloat64, {2});
    host.setNumericValue(localFlags, 1, 0x10);
    for (const ReadCase& c : kReadCases) expectSameAnswerOnBothPaths(c);
}
