// Loading a module: ZEBMain, registrations, the version it learns, messages, unloading.
#include "ProbeHost.h"
#include "QuorCLIdentity.h"

#include <quorhost/Errors.h>

#include <algorithm>

namespace quorhost::test {
namespace {

// Checks what a host learns from loading the probe module and how it answers afterwards to
// messages, refused callbacks and unloading. The fixture supplies the host and its load report,
// and a test that needs other settings loads again. Much of the evidence is the history: the probe
// prints lines through callback 8 while ZEBMain runs, and the tests look for them as whole
// strings, whereas warnings are matched by a fragment. Options and callback faults must be set
// before load, because ZEBMain registers its operations during it.
bool has(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

bool mentions(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

class Module : public ProbeHost {};

TEST_F(Module, RegistersTheOperationsWhoseRecordsMatch) {
    EXPECT_TRUE(report.ok()) << (report.errors.empty() ? "" : report.errors.front());
    EXPECT_EQ(report.zebMainReturn, 0);
    EXPECT_EQ(report.result, 0);
    EXPECT_EQ(host->operationNames(), (std::vector<std::string>{"QuorCL", "QuorCLCompile", "QuorCLInfo", "QHProbe"}));
    auto lines = host->historyLines();
    for (const char* l : {"register QuorCL 0", "register QuorCLCompile 0", "register QuorCLInfo 0", "register QHProbe 0"})
        EXPECT_TRUE(has(lines, l)) << l;
    EXPECT_TRUE(has(lines, "register QHBadSize " + std::to_string(err::kBadRecordSize)));
    EXPECT_TRUE(mentions(report.warnings, "QHBadSize: record size")) << "no warning about the refused size";
    EXPECT_FALSE(mentions(report.warnings, "ZEBC")) << "the operation list matches the registrations";

    const OperationInfo* op = host->operation("QuorCL");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->recordSize, static_cast<int32_t>(identity::operationNamed("QuorCL").recordBytes));
    EXPECT_EQ(op->numVarList, identity::operationNamed("QuorCL").numVars);
    EXPECT_EQ(op->numVars, std::vector<std::string>{"V_Flag"});
    EXPECT_TRUE(op->strVars.empty());
    EXPECT_EQ(op->options, 2);
    const OperationInfo* compile = host->operation("quorclcompile");
    ASSERT_NE(compile, nullptr);
    EXPECT_EQ(compile->numVars, std::vector<std::string>{"V_Flag"});
    EXPECT_EQ(compile->strVars, std::vector<std::string>{"S_BuildLog"});
    EXPECT_EQ(host->operation("QHBadSize"), nullptr);
}

TEST_F(Module, RefusesTheNthRegistrationWhenAsked) {
    host = std::make_unique<Host>();
    // The arguments are the callback, the result to return, and which call gets it. QuorCLCompile
    // is the second registration, and ZEBMain carries on after a refusal, so QuorCLInfo is still
    // registered.
    host->failCallback(abi::cb::kRegisterOperation, 777, 2);
    report = host->load(probePath());
    auto lines = host->historyLines();
    EXPECT_TRUE(has(lines, "register QuorCL 0"));
    EXPECT_TRUE(has(lines, "register QuorCLCompile 777"));
    EXPECT_TRUE(has(lines, "register QuorCLInfo 0"));
    EXPECT_EQ(host->operation("QuorCLCompile"), nullptr);
    EXPECT_TRUE(mentions(report.warnings, "ZEBC 1100 lists QuorCLCompile, which was not registered"));
}

struct VersionCase {
    const char* version;  // "none": no version
    bool accept;
    int learned;          // what the probe computed from GetQuorFileVersion
    bool sends221;
    bool threadSafe;
};

const VersionCase kVersions[] = {
    // version, accept, learned, sends221, threadSafe
    {"5.9.9.0", true, 599, false, false},  {"6.0.0", true, 600, false, false},
    {"6.1.9.0", true, 619, false, false},  {"6.2.0.0", true, 620, true, true},
    {"6.2.0.0", false, 620, true, false},  {"6.3.7.2", true, 637, true, true},
    {"none", true, 0, false, false},
};

TEST_F(Module, TheVersionDecidesTheCallbackMethod) {
    for (const auto& c : kVersions) {
        SCOPED_TRACE(std::string(c.version) + (c.accept ? " accepting" : " refusing"));
        HostOptions o;
        o.version = HostVersion::parse(c.version);
        o.acceptThreadSafe = c.accept;
        load(o);
        // Each row must print "load 1", so the module of the row before has to be gone, static
        // data included.
        EXPECT_TRUE(has(host->historyLines(), "load 1 version " + std::to_string(c.learned)));
        auto log = host->callbackLog();
        bool sent = std::any_of(log.begin(), log.end(), [](const auto& e) { return e.number == 221; });
        EXPECT_EQ(sent, c.sends221);
        EXPECT_EQ(host->threadSafeCallbacks(), c.threadSafe);
        for (const auto& e : log) {
            // ZEBMain sends 221 before it registers anything, so the method settled there must
            // show in each registration.
            if (e.number == abi::cb::kRegisterOperation) {
                EXPECT_EQ(e.threadSafe, c.threadSafe);
            }
        }
        EXPECT_TRUE(host->protocolFaults().size() == 1) << "only the refused size is a fault";
        bool warned = mentions(report.warnings, "asks for host version 600");
        // The limit itself draws no warning: 599 and the missing version, learned as 0, do, and
        // 600 does not.
        EXPECT_EQ(warned, c.learned < 600);
    }
}

TEST(StandInHostVersion, ParsesThreeOrFourParts) {
    auto v = HostVersion::parse("6.3.7.2");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->toString(), "6.3.7.2");
    EXPECT_EQ(HostVersion::parse("6.2.0")->toString(), "6.2.0.0");
    // Two parts are too few, five too many, and 70000 does not fit the 16-bit parts that
    // GetQuorFileVersion fills.
    for (const char* bad : {"none", "", "6", "6.2", "6.2.0.0.0", "6.x.0", "6..0", "70000.0.0"}) EXPECT_FALSE(HostVersion::parse(bad)) << bad;
}

TEST(StandInHostVersion, GetQuorFileVersionReportsTheActiveHost) {
    HostOptions o;
    o.version = HostVersion{6, 3, 7, 2};
    Host host(o);
    uint16_t parts[4] = {};
    ASSERT_EQ(GetQuorFileVersion(parts), 1);
    EXPECT_EQ(parts[0], 6);
    EXPECT_EQ(parts[1], 3);
    EXPECT_EQ(parts[2], 7);
    EXPECT_EQ(parts[3], 2);
    // GetQuorFileVersion takes no host argument. The host built last answers, even though the
    // first one is still alive.
    Host none(HostOptions{std::nullopt, true});
    EXPECT_EQ(GetQuorFileVersion(parts), 0);
}

TEST_F(Module, MessagesGoThroughTheEntryProcAndReturnItsResult) {
    host->clearHistory();
    EXPECT_EQ(host->sendMessage(12), 0);
    EXPECT_EQ(host->sendMessage(5), 1005);
    EXPECT_EQ(host->historyLines(), (std::vector<std::string>{"message 12", "message 5"}));
    int16_t message;
    // Copied bytewise because the record is packed and the field need not be aligned. The probe's
    // notice would write 8 here if it went through the host record; the thread-safe method leaves
    // the field untouched.
    std::memcpy(&message, *host->hostRecord() + abi::kHostRecord.message, 2);
    EXPECT_EQ(message, 5);
}

TEST_F(Module, UnloadingAndLoadingAgainStartsTheModuleAfresh) {
    host->unload();
    EXPECT_FALSE(host->isLoaded());
    EXPECT_TRUE(host->operationNames().empty());
    EXPECT_THROW(host->sendMessage(12), std::runtime_error);
    EXPECT_EQ(host->run("QuorCLInfo"), err::kUnknownName);
    host->clearHistory();
    report = host->load(probePath());
    EXPECT_TRUE(report.opened);
    // gLoads counts in the module's static data, so a library that stayed in memory would print
    // "load 2".
    EXPECT_TRUE(has(host->historyLines(), "load 1 version 620")) << "the module's static state survived dlclose";
    EXPECT_EQ(host->run("QuorCLInfo"), 0);
}

TEST(ModuleFiles, FilesThatAreNoModuleAreReported) {
    Host host;
    // One path does not exist, the other is a script that exists but is no library. Both must
    // leave the host unloaded with an error to show.
    for (std::string path : {std::string("/nonexistent/QHProbe.zeb"), std::string(QH_PROBE_SCRIPTS) + "/probe.qh"}) {
        SCOPED_TRACE(path);
        LoadReport r = host.load(path);
        EXPECT_FALSE(r.opened);
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.errors.empty());
        EXPECT_FALSE(host.isLoaded());
    }
}

}  // namespace
}  // namespace quorhost::test
