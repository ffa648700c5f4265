// What the host notices when a module breaks the callback protocol: callbacks sent by
// hand through the host's callback entry, as a faulty module would send them.
#include "ProbeHost.h"

#include <quorhost/Errors.h>

namespace quorhost::test {
namespace {

// Sends each callback of kChecks straight to the procedure stored in the host record, with no
// operation running, and compares both the answer and the fault the host notes. Each case loads
// its own host, since accepting or refusing 221 is an option of the load, and then makes the wave
// m. Both ways of sending end in one intptr_t result, so a single table covers them.
constexpr intptr_t kWaveM = -77;  // stands for the handle of wave m

// The defaults describe a correct record, so a case spells out only what it breaks. version and
// reserved are used only when threadSafe is true.
struct Send {
    bool threadSafe;
    int number;
    std::vector<intptr_t> items;
    int32_t version = abi::kThreadSafeRecordVersion;
    intptr_t reserved = 0;
};

struct CheckCase {
    const char* name;
    bool acceptThreadSafe;
    Send send;
    intptr_t result;
    const char* fault;  // part of the noted fault, or null for none
};

class CallbackChecks : public ProbeHost {
protected:
    intptr_t send(const Send& s) {
        char* rec = *host->hostRecord();
        abi::CallBackProc proc;
        std::memcpy(&proc, rec + abi::kHostRecord.callBackProc, sizeof proc);
        std::vector<intptr_t> items = s.items;
        // The table is built before a host exists, so the handle of m can only be filled in here,
        // in a copy of the items.
        for (intptr_t& i : items)
            if (i == kWaveM) i = reinterpret_cast<intptr_t>(host->wave("m"));
        if (s.threadSafe) {
            char record[abi::kThreadSafeRecord.size] = {};
            Handle hr = host->hostRecord();
            int32_t n = static_cast<int32_t>(items.size());
            intptr_t* itemsPtr = items.data();
            std::memcpy(record + abi::kThreadSafeRecord.recordVersion, &s.version, 4);
            std::memcpy(record + abi::kThreadSafeRecord.hostRecord, &hr, sizeof hr);
            std::memcpy(record + abi::kThreadSafeRecord.message, &s.number, 4);
            std::memcpy(record + abi::kThreadSafeRecord.numItems, &n, 4);
            std::memcpy(record + abi::kThreadSafeRecord.itemsPtr, &itemsPtr, sizeof itemsPtr);
            // Lands one slot past the start of the reserved words; the others stay zero from the
            // initializer.
            std::memcpy(record + abi::kThreadSafeRecord.reserved + abi::kSlot, &s.reserved, sizeof s.reserved);
            proc(record);
            intptr_t result;
            std::memcpy(&result, record + abi::kThreadSafeRecord.result, sizeof result);
            return result;
        }
        // The host record holds these two as 16-bit fields, where the thread-safe record has
        // 32-bit ones.
        int16_t number = static_cast<int16_t>(s.number), n = static_cast<int16_t>(items.size());
        std::memcpy(rec + abi::kHostRecord.message, &number, 2);
        std::memcpy(rec + abi::kHostRecord.numItems, &n, 2);
        // Copies no more items than the host record has room for, though numItems still gives the
        // full count.
        for (std::size_t i = 0; i < items.size() && i < abi::kHostRecordItemCapacity; ++i)
            std::memcpy(rec + abi::kHostRecord.items + i * abi::kSlot, &items[i], abi::kSlot);
        proc(host->hostRecord());
        // Starts at zero because resultWidth may be less than eight bytes, and the copy would
        // leave the rest unset.
        int64_t result = 0;
        std::memcpy(&result, rec + abi::kHostRecord.result, abi::kHostRecord.resultWidth);
        return static_cast<intptr_t>(result);
    }
};

// Its address is a valid pointer that is no wave handle.
const int32_t kDims = 0;
// A noted fault does not always mean a refusal: with the wrong method, version or reserved words,
// callback 34 still answers 2, the type m was made with. A wrong argument count or an unknown
// number answers kUnknownCallback.
const CheckCase kChecks[] = {
    // name, acceptThreadSafe, send {threadSafe, number, items[, version, reserved]}, result, fault
    {"a correct thread-safe callback", true, {true, 34, {kWaveM}}, 2, nullptr},
    {"a correct classic callback", false, {false, 34, {kWaveM}}, 2, nullptr},
    {"classic after 221 was accepted", true, {false, 34, {kWaveM}}, 2, "after the thread-safe method"},
    {"thread-safe while 221 was refused", false, {true, 34, {kWaveM}}, 2, "before callback 221"},
    {"record version not 1000", true, {true, 34, {kWaveM}, 999}, 2, "without version 1000"},
    {"reserved words not zero", true, {true, 34, {kWaveM}, 1000, 5}, 2, "nonzero reserved"},
    {"too many arguments", true, {true, 34, {kWaveM, 0}}, err::kUnknownCallback, "2 arguments, expected 1"},
    {"too few arguments", false, {false, 77, {0, 0}}, err::kUnknownCallback, "2 arguments, expected 6"},
    {"more arguments than the record holds", true, {true, 8, std::vector<intptr_t>(17, 0)}, err::kUnknownCallback,
     "out of range"},
    {"a callback number nobody serves", true, {true, 500, {}}, err::kUnknownCallback, "not a callback"},
    {"a handle that is no wave", true, {true, 35, {reinterpret_cast<intptr_t>(&kDims)}}, 0, "not a wave"},
    {"a null wave handle", true, {true, 78, {0, reinterpret_cast<intptr_t>(&kDims), 0}}, err::kNoWave, "null wave"},
    {"a null text to print", false, {false, 8, {0}}, err::kBadHandle, "null text"},
    {"an output variable outside an operation", true,
     {true, 189, {reinterpret_cast<intptr_t>("S_Value"), reinterpret_cast<intptr_t>("x")}}, err::kNotInOperation,
     "outside an operation"},
};

TEST_F(CallbackChecks, MisuseIsAnsweredAndNoted) {
    for (const auto& c : kChecks) {
        SCOPED_TRACE(c.name);
        HostOptions o;
        o.acceptThreadSafe = c.acceptThreadSafe;
        load(o);
        host->makeWave("m", 2, {4});
        // Drops whatever loading the module noted, so the one fault counted below comes from this
        // send.
        host->clearProtocolFaults();
        EXPECT_EQ(send(c.send), c.result);
        auto faults = host->protocolFaults();
        if (!c.fault) {
            EXPECT_TRUE(faults.empty()) << faults.front();
            continue;
        }
        // Guards the index on the next line; a failure here ends the whole test, not just this
        // case.
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
    }
}

}  // namespace
}  // namespace quorhost::test
