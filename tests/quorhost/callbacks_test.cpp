// Every callback the host serves, by both callback methods, and the injected faults.
#include "ProbeHost.h"

#include <quorhost/Errors.h>

#include <algorithm>
#include <cmath>

namespace quorhost::test {
namespace {

// Runs QHProbe against a fixed set of waves and compares what comes back through its output
// variables. The suite runs once with the thread-safe method accepted and once with it refused,
// and the same table must hold for both. Further tests read the callback log and the host record
// to see which method was really used, and make chosen callbacks fail. SetUp clears the log and
// the noted faults last, so a test sees only what it causes itself.
constexpr double kUnset = -12345;  // what the probe's answers read when it did not set them

// value and imag left at kUnset, or a null text, are not compared; a 0 is.
struct ProbeCase {
    const char* args;
    double result;
    double value = kUnset;
    double imag = kUnset;
    const char* text = nullptr;
};

const std::string kDataOffset = std::to_string(sizeof(void*) == 8 ? 400 : 320);

const ProbeCase kProbes[] = {
    // args, result[, value, imag, text]
    {"/W=m \"type\"", 16},
    {"/W=m \"points\"", 12},
    {"/W=cf \"type\"", 3},
    {"/W=o \"points\"", 5},
    {"/W=o \"type\"", 4},
    {"/W=m \"name\"", 0, kUnset, kUnset, "m"},
    {"/W=cf \"name\"", 0, kUnset, kUnset, "cf"},
    {"/W=m \"data\"", 0, sizeof(void*) == 8 ? 400 : 320, 0},
    {"/W=o \"data\"", 0, sizeof(void*) == 8 ? 400 : 320, 0},
    {"/W=m \"dims\"", 0, 2, kUnset, "3,4,0,0,0,0,0,0,0,0,0"},
    {"/W=h \"dims\"", 0, 4, kUnset, "2,3,4,5,0,0,0,0,0,0,0"},
    {"/W=z \"dims\"", 0, 1, kUnset, "0,0,0,0,0,0,0,0,0,0,0"},
    {"/W=m \"dimsnull\"", 0, 2},
    {"/W=m /I={2,3} \"value\"", 0, 23, -2},
    {"/W=m /I={3,0} \"value\"", err::kIndexOutOfRange, -1, -2},
    {"/W=m /I={-1,0} \"value\"", err::kIndexOutOfRange, -1, -2},
    {"/W=m /I={0,4} \"value\"", err::kIndexOutOfRange, -1, -2},
    {"/W=cf /I={1,0} \"value\"", 0, 1.5, -2.5},
    {"/W=u32 \"value\"", 0, 4294967295.0, -2},
    {"/W=i8 \"value\"", 0, -1, -2},
    {"/W=o /I={4,0} \"value\"", 0, 0.25, -2},
    {"/W=t \"value\"", err::kTextWaveNumeric, -1, -2},
    {"/W=k \"value\"", err::kNonNumericKind, -1, -2},
    {"/W=n256 \"value\"", err::kNonNumericKind, -1, -2},
    {"/W=z \"value\"", err::kIndexOutOfRange, -1, -2},
    {"/W=cf \"alldata\"", 0, 0, 0, "0,0,1.5,-2.5"},
    {"/W=o \"alldata\"", 0, 0, 0, "0,0,0,0,0.25"},
    {"/W=t \"alldata\"", err::kTextWaveNumeric, 0, 0, ""},
    {"/W=k \"alldata\"", err::kNonNumericKind, 0, 0, ""},
    {"/W=t /I={1,0} /T=\"hello\" \"settext\"", 0, 1},
    {"/W=t /I={3,0} /T=\"x\" \"settext\"", err::kIndexOutOfRange, 1},
    {"/W=m /T=\"x\" \"settext\"", err::kBadType, 1},
    {"/W=t \"settextnull\"", err::kNullText},
    {"/W=m /I={0,1} /T=\"Row1\" \"label\"", 0},
    {"/W=m /I={1,3} /T=\"Col3\" \"label\"", 0},
    {"/W=m /I={0,-1} /T=\"Rows\" \"label\"", 0},
    {"/W=m /I={0,3} /T=\"x\" \"label\"", err::kIndexOutOfRange},
    {"/W=m /I={2,0} /T=\"x\" \"label\"", err::kIndexOutOfRange},
    {"/I={72,0} /N=5 /T=\"made\" \"make\"", 0, 1},
    {"/I={0,2} /N=3 /T=\"madeText\" \"make\"", 0, 1},
    {"/I={1,0} /N=3 /T=\"bad\" \"make\"", err::kBadType, 0},
    {"/I={2,0} /N=-1 /T=\"neg\" \"make\"", err::kBadDimensions, 0},
    {"/I={2,0} /N=3 /T=\"1bad\" \"make\"", err::kBadName, 0},
    {"/T=\"hello\\r\" \"notice\"", 0},
    {"/N=2.5 /T=\"V_Value\" \"numvar\"", 0, 2.5},
    {"/N=1 /T=\"V_Other\" \"numvar\"", err::kNotOutputVariable},
    {"/T=\"S_Value\" \"strvar\"", 0, 0, 0, "probe text"},
    {"/T=\"S_Other\" \"strvar\"", err::kNotOutputVariable},
};

// Runs the probe table with the thread-safe method on (true) or off (false).
class Callbacks : public ProbeHost, public ::testing::WithParamInterface<bool> {
protected:
    // Replaces the base SetUp rather than calling it, as load with the chosen option already
    // builds the host.
    void SetUp() override {
        HostOptions o;
        o.acceptThreadSafe = GetParam();
        load(o);
        Handle m = host->makeWave("m", 16, {3, 4});
        // Points are stored column by column, so row r, column c is point r + 3 * c. Row 2, column
        // 3 is point 11 and holds 10 * 2 + 3 = 23, which shows a swapped index at once.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) host->setNumericValue(m, r + 3 * c, 10 * r + c);
        Handle cf = host->makeWave("cf", 3, {2});
        // The last argument picks the part: 0 is real, 1 imaginary. Point 0 stays zero, which
        // gives "0,0,1.5,-2.5" for alldata.
        host->setNumericValue(cf, 1, 1.5, 0);
        host->setNumericValue(cf, 1, -2.5, 1);
        // The largest unsigned 32-bit number; read as signed it would come back as -1.
        host->setNumericValue(host->makeWave("u32", 96, {1}), 0, 4294967295.0);
        host->setNumericValue(host->makeWave("i8", 8, {1}), 0, -1);
        host->makeWave("h", 2, {2, 3, 4, 5});
        host->makeWave("t", 0, {3});
        // k and n256 are here to be refused: reading a number from either must answer
        // kNonNumericKind.
        host->makeWave("k", 16384, {2});
        host->makeWave("n256", 256, {2});
        // Has no points, yet the dims case expects one dimension of size 0, and even index 0 is
        // out of range.
        host->makeWave("z", 2, {});
        host->setNumericValue(host->makeWave("o", 4, {5}, 7), 4, 0.25);
        host->clearCallbackLog();
        host->clearProtocolFaults();  // the probe's deliberately refused registration
    }
};

TEST_P(Callbacks, ServesEveryCallbackTheProbeSends) {
    for (const auto& c : kProbes) {
        SCOPED_TRACE(c.args);
        // Output variables outlast a run, so without this reset a number from an earlier case
        // could pass for this one's.
        host->setOutputNumber("V_Value", kUnset);
        host->setOutputNumber("V_Imag", kUnset);
        EXPECT_EQ(probe(c.args), c.result);
        if (c.value != kUnset) {
            EXPECT_EQ(value(), c.value);
        }
        if (c.imag != kUnset) {
            EXPECT_EQ(imag(), c.imag);
        }
        if (c.text) {
            EXPECT_EQ(text(), c.text);
        }
    }
    // From here on the test checks what the cases left behind in the host, not just what they
    // answered.
    EXPECT_EQ(host->textElement(host->wave("t"), 1), "hello");
    Handle m = host->wave("m");
    EXPECT_EQ(host->dimensionLabel(m, 0, 1), "Row1");
    EXPECT_EQ(host->dimensionLabel(m, 1, 3), "Col3");
    EXPECT_EQ(host->dimensionLabel(m, 0, -1), "Rows");
    WaveInfo made = host->waveInfo(host->wave("made"));
    EXPECT_EQ(made.type, 72);
    EXPECT_EQ(made.dims, std::vector<QIndex>{5});
    WaveInfo madeText = host->waveInfo(host->wave("madeText"));
    EXPECT_EQ(madeText.type, 0);
    // /N=3 gave the rows and the second number of /I the columns; for made that number was 0,
    // which left a single dimension of 5.
    EXPECT_EQ(madeText.dims, (std::vector<QIndex>{3, 2}));
    // A refused make must leave no wave behind.
    EXPECT_EQ(host->wave("bad"), nullptr);
    auto lines = host->historyLines();
    // The notice was sent with a trailing \r, which the history line no longer has.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "hello"), lines.end());
    // Ordinary error answers such as kBadName or kIndexOutOfRange are not breaches of the
    // protocol, so the whole table must leave nothing noted.
    EXPECT_TRUE(host->protocolFaults().empty()) << host->protocolFaults().front();
}

TEST_P(Callbacks, EveryCallbackCameByTheChosenMethod) {
    probe("/W=m \"type\"");
    auto log = host->callbackLog();
    ASSERT_FALSE(log.empty());
    for (const auto& e : log) {
        SCOPED_TRACE(e.number);
        EXPECT_EQ(e.threadSafe, GetParam());
        EXPECT_TRUE(e.onMainThread);
        if (e.threadSafe) {
            EXPECT_TRUE(e.recordVersionOk);
            EXPECT_TRUE(e.hostRecordOk);
            EXPECT_TRUE(e.reservedZero);
        } else {
            EXPECT_EQ(e.resultAtCall, 0) << "the host record's result was not cleared before the call";
        }
    }
    // The probe's own sequence: the wave query, then its four output variables.
    std::vector<int> numbers;
    for (const auto& e : log) numbers.push_back(e.number);
    EXPECT_EQ(numbers, (std::vector<int>{34, 188, 188, 188, 189}));
    EXPECT_EQ(log[0].numItems, 1);
    EXPECT_EQ(log[0].items.at(0), reinterpret_cast<intptr_t>(host->wave("m")));
    // The type m was given in SetUp, logged as the callback's answer.
    EXPECT_EQ(log[0].result, 16);
}

TEST_P(Callbacks, ClassicCallbacksWriteTheHostRecordAndThreadSafeOnesDoNot) {
    char* rec = *host->hostRecord();
    int16_t messageBefore;
    std::memcpy(&messageBefore, rec + abi::kHostRecord.message, 2);
    probe("/W=m \"points\"");
    // Follows the handle again, in case the run changed the pointer it holds.
    rec = *host->hostRecord();
    int16_t message, numItems;
    std::memcpy(&message, rec + abi::kHostRecord.message, 2);
    std::memcpy(&numItems, rec + abi::kHostRecord.numItems, 2);
    if (GetParam()) {
        EXPECT_EQ(message, messageBefore);
        // Registration during load goes through the host record even when the thread-safe method
        // is accepted, so 221 is still there after the probe has run.
        EXPECT_EQ(messageBefore, abi::cb::kThreadSafeCallbacks) << "the last classic callback was not 221";
    } else {
        // The probe sets S_Value last, with two items, the name and the text.
        EXPECT_EQ(message, abi::cb::kSetOperationStrVar);
        EXPECT_EQ(numItems, 2);
    }
}

TEST_P(Callbacks, InjectedFaultsAnswerInsteadOfTheService) {
    // With no count given, the fault answers each such call until it is cleared, and the service
    // is not run, so the element stays empty.
    host->failCallback(abi::cb::kMDSetTextWavePointValue, 999);
    EXPECT_EQ(probe("/W=t /I={0,0} /T=\"x\" \"settext\""), 999);
    EXPECT_EQ(probe("/W=t /I={0,0} /T=\"x\" \"settext\""), 999);
    EXPECT_EQ(host->textElement(host->wave("t"), 0), "");

    // The 3 makes only the third call fail: one and two are made, three answers 5 and leaves no
    // wave, and four is made again.
    host->failCallback(abi::cb::kMDMakeWave, 5, 3);
    EXPECT_EQ(probe("/I={2,0} /N=1 /T=\"one\" \"make\""), 0);
    EXPECT_EQ(probe("/I={2,0} /N=1 /T=\"two\" \"make\""), 0);
    EXPECT_EQ(probe("/I={2,0} /N=1 /T=\"three\" \"make\""), 5);
    EXPECT_EQ(probe("/I={2,0} /N=1 /T=\"four\" \"make\""), 0);
    EXPECT_EQ(host->wave("three"), nullptr);
    EXPECT_NE(host->wave("four"), nullptr);

    host->clearCallbackFaults();
    EXPECT_EQ(probe("/W=t /I={0,0} /T=\"x\" \"settext\""), 0);
    EXPECT_EQ(host->textElement(host->wave("t"), 0), "x");
}

TEST_P(Callbacks, UnknownCallbackNumbersAreRefusedAndNoted) {
    // The module passes the host's answer on as V_Result, so the refusal shows there as well as in
    // the noted faults.
    EXPECT_EQ(probe("/N=999 \"callback\""), err::kUnknownCallback);
    auto faults = host->protocolFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("999"), std::string::npos);
}

TEST_P(Callbacks, CallbacksFromAnotherThreadAreLoggedWithIt) {
    std::thread::id worker;
    std::thread t([&] {
        worker = std::this_thread::get_id();
        host->run("QHProbe /W=m \"type\"");
    });
    // The join must come before worker and the log are read, because the other thread writes both
    // without a lock here.
    t.join();
    auto log = host->callbackLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].thread, worker);
    EXPECT_FALSE(log[0].onMainThread);
}

// The log keeps the latest callbacks only, so that a long script holds no
// more of them than a short one.
TEST_P(Callbacks, TheLogKeepsOnlyTheLatestCallbacks) {
    host->clearCallbackLog();
    probe("/W=m \"type\"");
    const std::size_t perLine = host->callbackLog().size();  // the query and four variables
    ASSERT_GT(perLine, 0u);
    for (std::size_t n = perLine; n <= Host::kCallbackLogEntries; n += perLine) probe("/W=m \"type\"");
    probe("/N=999 \"callback\"");
    const auto log = host->callbackLog();
    EXPECT_EQ(log.size(), Host::kCallbackLogEntries);
    EXPECT_EQ(log[log.size() - perLine].number, 999) << "the last line's callbacks are the last entries";
}

// The names become test suffixes, so a filter ending in /Classic runs only the cases with 221
// refused.
INSTANTIATE_TEST_SUITE_P(Method, Callbacks, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ThreadSafe" : "Classic"; });

}  // namespace
}  // namespace quorhost::test
