// The two callback methods as the host receives them: which one ZEBInit
// chooses, what a thread-safe record carries, what a classic callback leaves
// in the host record, and how a double argument travels.
#include <gtest/gtest.h>
#include <quorhost/Host.h>

#include <string>

#include "HostTestSupport.h"

using namespace hosttest;
namespace hostabi = quorhost::abi;

namespace {

// Loads the module into a host of `version`, sends one notice, and checks that
// every callback after 221 came by the expected method.
void ExpectCallbackMethod(const quorhost::HostVersion& version, bool hostAccepts221,
                          bool expect221, bool expectThreadSafe) {
    quorhost::Host host(HostWith(version, hostAccepts221));
    ASSERT_TRUE(LoadModule(host).ok()) << Joined(host.loadReport().errors);
    host.makeWave("w", hostabi::type::kFloat32, {4});
    EXPECT_EQ(host.run(kNoticeLine), 3);

    const auto log = host.callbackLog();
    ASSERT_FALSE(log.empty());
    std::size_t first = 0;
    if (expect221) {
        // ZEBInit asks before anything else, and always by the classic method.
        EXPECT_EQ(log[0].number, hostabi::cb::kThreadSafeCallbacks);
        EXPECT_FALSE(log[0].threadSafe);
        EXPECT_EQ(log[0].items, std::vector<intptr_t>{1});
        first = 1;
    }
    EXPECT_EQ(CallbacksNumbered(host, hostabi::cb::kThreadSafeCallbacks).size(), expect221 ? 1u : 0u);
    int registrations = 0;
    for (std::size_t i = first; i < log.size(); ++i) {
        const auto& e = log[i];
        SCOPED_TRACE("callback " + std::to_string(e.number));
        EXPECT_EQ(e.threadSafe, expectThreadSafe);
        if (e.threadSafe) {
            EXPECT_TRUE(e.recordVersionOk);
            EXPECT_TRUE(e.hostRecordOk);
            EXPECT_TRUE(e.reservedZero);
        }
        if (e.number == hostabi::cb::kRegisterOperation) ++registrations;
    }
    EXPECT_EQ(registrations, 3);
    EXPECT_EQ(CallbacksNumbered(host, hostabi::cb::kZEBNotice).size(), 1u);
    EXPECT_EQ(host.threadSafeCallbacks(), expectThreadSafe);
    EXPECT_TRUE(host.protocolFaults().empty()) << Joined(host.protocolFaults());
}

}  // namespace

TEST(CallbackMethods, version620Refused221StaysClassic) {
    ExpectCallbackMethod(Version(6, 2, 0), false, true, false);
}

// Registrations included: everything after 221 comes in version-1000 records.
TEST(CallbackMethods, version620Accepted221SendsThreadSafeRecords) {
    ExpectCallbackMethod(Version(6, 2, 0), true, true, true);
}

// With the thread-safe method on, the only classic callback ever written into
// the host record is 221 itself: the registrations that follow and every later
// callback leave message, numItems and items alone.
TEST(CallbackMethods, threadSafeMethodNeverWritesTheHostRecordItems) {
    quorhost::Host host(HostWith(Version(6, 2, 0), true));
    ASSERT_TRUE(LoadModule(host).ok()) << Joined(host.loadReport().errors);
    const Handle record = host.hostRecord();
    EXPECT_EQ(ReadRecord<int16_t>(record, hostabi::kHostRecord.message), hostabi::cb::kThreadSafeCallbacks);
    EXPECT_EQ(ReadRecord<int16_t>(record, hostabi::kHostRecord.numItems), 1);
    EXPECT_EQ(RecordItem(record, 0), 1);

    constexpr int16_t kSentinelMessage = 0x3a5;
    constexpr int16_t kSentinelCount = 0x2b7;
    constexpr int kItems = 6;
    WriteRecord<int16_t>(record, hostabi::kHostRecord.message, kSentinelMessage);
    WriteRecord<int16_t>(record, hostabi::kHostRecord.numItems, kSentinelCount);
    for (int i = 0; i < kItems; ++i)
        WriteRecord<intptr_t>(record, hostabi::kHostRecord.items + i * hostabi::kSlot, 0x5100 + i);

    host.makeWave("w", hostabi::type::kFloat32, {4});
    // A flags wave the module cannot read itself: three wave callbacks, one with three items.
    Handle flags = host.makeWave("flags", hostabi::type::kFloat64, {1}, 0);
    host.setNumericValue(flags, 0, -1);
    EXPECT_EQ(host.run(kNoticeLine), 3);
    EXPECT_EQ(host.run("QuorCL /SRCT=\"k\" /KERN=\"k\" /GSZE={1,1,1} /MFLG=flags w"), 51);
    EXPECT_FALSE(CallbacksNumbered(host, hostabi::cb::kMDGetWaveDimensions).empty());

    EXPECT_EQ(ReadRecord<int16_t>(record, hostabi::kHostRecord.message), kSentinelMessage);
    EXPECT_EQ(ReadRecord<int16_t>(record, hostabi::kHostRecord.numItems), kSentinelCount);
    for (int i = 0; i < kItems; ++i) EXPECT_EQ(RecordItem(record, i), 0x5100 + i) << "item " << i;
    EXPECT_TRUE(host.protocolFaults().empty()) << Joined(host.protocolFaults());
}

// The classic method: the arguments go into the host record and its result is
// reset before the host's entry is called. MDGetWaveDimensions and
// MDGetNumericWavePointValue are three-argument callbacks that QuorCL sends for
// a /MFLG wave the module cannot read itself.
TEST(CallbackMethods, classicCallBack3LeavesNumItems3AndTheItems) {
    quorhost::Host host(HostWith(Version(6, 2, 0), false));
    ASSERT_TRUE(LoadModule(host).ok()) << Joined(host.loadReport().errors);
    host.makeWave("w", hostabi::type::kFloat32, {4});
    Handle flags = host.makeWave("flags", hostabi::type::kFloat64, {1}, 0);
    host.setNumericValue(flags, 0, -1);
    const Handle record = host.hostRecord();
    WriteRecordResult(record, 77);  // a stale result
    host.clearCallbackLog();

    EXPECT_EQ(host.run("QuorCL /SRCT=\"k\" /KERN=\"k\" /GSZE={1,1,1} /MFLG=flags w"), 51);

    const auto log = host.callbackLog();
    ASSERT_FALSE(log.empty());
    for (const auto& e : log) {
        SCOPED_TRACE("callback " + std::to_string(e.number));
        EXPECT_FALSE(e.threadSafe);
        EXPECT_EQ(e.resultAtCall, 0);
    }
    for (int number : {hostabi::cb::kMDGetWaveDimensions, hostabi::cb::kMDGetNumericWavePointValue}) {
        SCOPED_TRACE("callback " + std::to_string(number));
        const auto sent = CallbacksNumbered(host, number);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].numItems, 3);
        ASSERT_EQ(sent[0].items.size(), 3u);
        EXPECT_EQ(sent[0].items[0], reinterpret_cast<intptr_t>(flags));
        EXPECT_NE(sent[0].items[1], 0);
        EXPECT_NE(sent[0].items[2], 0);
    }
    // The last callback of the run was the point read; the record still holds it.
    const auto pointRead = CallbacksNumbered(host, hostabi::cb::kMDGetNumericWavePointValue).at(0);
    EXPECT_EQ(log.back().number, hostabi::cb::kMDGetNumericWavePointValue);
    EXPECT_EQ(ReadRecord<int16_t>(record, hostabi::kHostRecord.message),
              hostabi::cb::kMDGetNumericWavePointValue);
    EXPECT_EQ(ReadRecord<int16_t>(record, hostabi::kHostRecord.numItems), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(RecordItem(record, i), pointRead.items[i]) << "item " << i;
    EXPECT_TRUE(host.protocolFaults().empty()) << Joined(host.protocolFaults());
}

namespace {

void ExpectVFlagByAddress(bool threadSafe) {
    quorhost::Host host(HostWith(Version(6, 2, 0), threadSafe));
    ASSERT_TRUE(LoadModule(host).ok()) << Joined(host.loadReport().errors);
    host.makeWave("w", hostabi::type::kFloat32, {4});
    host.clearCallbackLog();

    EXPECT_EQ(host.run("QuorCL /DEV=99 /SRCT=\"k\" /KERN=\"k\" /GSZE={1,1,1} w"), 10002);
    EXPECT_NE(host.history().find("OpenCL error code -1\r"), std::string::npos) << host.history();

    const auto sent = CallbacksNumbered(host, hostabi::cb::kSetOperationNumVar);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].threadSafe, threadSafe);
    ASSERT_EQ(sent[0].numItems, 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(sent[0].items.at(0)), "V_Flag");
    // Not the value in the slot: the host read -1.0 through it.
    EXPECT_NE(sent[0].items.at(1), -1);
    EXPECT_EQ(sent[0].result, 0);
    ASSERT_TRUE(host.outputNumber("V_Flag").has_value());
    EXPECT_EQ(*host.outputNumber("V_Flag"), -1.0);
    EXPECT_TRUE(host.protocolFaults().empty()) << Joined(host.protocolFaults());
}

}  // namespace

// V_Flag travels as the address of a double: the host reads the value through
// the second slot during the callback. An unknown device index makes QuorCL
// fail with CL_DEVICE_NOT_FOUND (-1) and set V_Flag to it.
TEST(CallbackMethods, setOperationNumVarPassesTheAddressOfTheValueClassic) { ExpectVFlagByAddress(false); }

TEST(CallbackMethods, setOperationNumVarPassesTheAddressOfTheValueThreadSafe) { ExpectVFlagByAddress(true); }
