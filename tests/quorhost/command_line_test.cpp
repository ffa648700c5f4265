// Command lines parsed against the templates into the records the execute functions get.
#include "ProbeHost.h"

#include <quorhost/Errors.h>

#include <algorithm>
#include <vector>

namespace quorhost::test {
namespace {

// Runs command lines through a host with a probe module loaded and inspects the parameter record
// the probe received. A row names a line, the operation and a list of checks, which the fixture's
// check() applies to the record that received() returns. Other tests cover refused lines, handle
// bookkeeping, error results and a record passed to runOperation() without any parsing. The
// fixture has to create the waves, the string and the number first, because the lines refer to
// them by name.
struct Check {
    enum Kind { Int, Number, WaveIs, NotNull, Null } kind;
    const char* field;
    int index;
    double number;
    const char* wave;
};
// The expected value comes before the index: I("dataWavesParamsSet", 1, 0) expects 1 at element 0,
// and I("dataWavesParamsSet", 0, 1) expects 0 at element 1. Swapping the two still compiles.
Check I(const char* f, int v, int index = 0) { return {Check::Int, f, index, double(v), nullptr}; }
Check D(const char* f, double v, int index = 0) { return {Check::Number, f, index, v, nullptr}; }
// Here the index comes before the expected wave and has no default, unlike in the other helpers.
Check W(const char* f, int index, const char* wave) { return {Check::WaveIs, f, index, 0, wave}; }
Check Set(const char* f, int index = 0) { return {Check::NotNull, f, index, 0, nullptr}; }
Check Null(const char* f, int index = 0) { return {Check::Null, f, index, 0, nullptr}; }

struct LineCase {
    const char* line;
    // Handed to received(), so it keeps the registered spelling even where the line itself is
    // written in lower case, as in the quorcl row.
    const char* operation;
    std::vector<Check> checks;
    std::vector<std::string> printed;  // lines the probe printed from its text parameters
};

// Exactly as many names as the dataWaves array has elements; one more name is a syntax error in
// kBadLines.
const char* const k12 = "w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11";

// The Encountered field tells whether a flag or the main parameters appeared, and ParamsSet tells
// which values were given. Only the pair separates /Z from /Z=0: both leave quiet at 0 with
// ZFlagEncountered 1, but ZFlagParamsSet is 0 for the first and 1 for the second. Values may be
// names: n yields 64 in /GSZE={n,1,1}, and src yields "kernel text". Operation, flag and wave
// names match without regard to case, so A finds wave a.
const LineCase kLines[] = {
    // line, operation, checks, printed
    {"QuorCL a", "QuorCL",
     {I("dataWavesEncountered", 1), W("dataWaves", 0, "a"), I("dataWavesParamsSet", 1, 0),
      I("dataWavesParamsSet", 0, 1), Null("dataWaves", 1), I("ZFlagEncountered", 0), I("GSZEFlagEncountered", 0),
      I("KERNFlagEncountered", 0), Null("kernelName"), I("calledFromFunction", 0), I("calledFromMacro", 0),
      Null("threadInfo")},
     {}},
    {"QuorCL /Z a", "QuorCL", {I("ZFlagEncountered", 1), I("ZFlagParamsSet", 0), D("quiet", 0)}, {}},
    {"QuorCL /Z=1 a", "QuorCL", {I("ZFlagEncountered", 1), I("ZFlagParamsSet", 1), D("quiet", 1)}, {}},
    {"QuorCL /Z=0 a", "QuorCL", {I("ZFlagEncountered", 1), I("ZFlagParamsSet", 1), D("quiet", 0)}, {}},
    {"QuorCL /GSZE={1024,1,2} /WGRP={ 64 , 1 , 1 } a", "QuorCL",
     {I("GSZEFlagEncountered", 1), D("globalSize0", 1024), D("globalSize1", 1), D("globalSize2", 2),
      I("GSZEFlagParamsSet", 1, 0), I("GSZEFlagParamsSet", 1, 2), I("WGRPFlagEncountered", 1), D("wgSize0", 64),
      I("WGRPFlagParamsSet", 1, 2)},
     {}},
    {"QuorCL /PLTM=-1 /DEV=2.5 a", "QuorCL",
     {I("PLTMFlagEncountered", 1), D("platform", -1), I("PLTMFlagParamsSet", 1), D("device", 2.5)}, {}},
    {"QuorCL/Z/PLTM=1e1 a", "QuorCL", {I("ZFlagEncountered", 1), D("platform", 10)}, {}},
    {"QuorCL /GSZE={n,1,1} a", "QuorCL", {D("globalSize0", 64)}, {}},
    {"QuorCL /KERN=\"add\" /SRCT=src a, b, root:sub:d", "QuorCL",
     {I("KERNFlagEncountered", 1), Set("kernelName"), I("SRCTFlagEncountered", 1), Set("sourceText"),
      W("dataWaves", 0, "a"), W("dataWaves", 1, "b"), W("dataWaves", 2, "root:sub:d"), I("dataWavesParamsSet", 1, 2),
      I("dataWavesParamsSet", 0, 3)},
     {"sourceText=kernel text", "kernelName=add"}},
    {"QuorCL /DTYP=\"GPU\" /KERN=\"say \\\"hi\\\"\\tnow\" a", "QuorCL", {I("DTYPFlagEncountered", 1)},
     {"deviceType=GPU", "kernelName=say \"hi\"\tnow"}},
    {"QuorCL /SRCB=c /MFLG=b a", "QuorCL",
     {I("SRCBFlagEncountered", 1), W("sourceBinary", 0, "c"), I("MFLGFlagEncountered", 1),
      W("memoryFlagsWave", 0, "b")},
     {}},
    {"QuorCL", "QuorCL", {I("dataWavesEncountered", 0), I("dataWavesParamsSet", 0, 0)}, {}},
    {"quorcl /kern=\"k\" A", "QuorCL", {I("KERNFlagEncountered", 1), W("dataWaves", 0, "a")}, {"kernelName=k"}},
    {"QuorCLCompile /DEST=root:sub:out src", "QuorCLCompile",
     {I("DESTFlagEncountered", 1), I("DESTFlagParamsSet", 1), I("programSourceEncountered", 1),
      I("programSourceParamsSet", 1), Set("programSource")},
     {"programSource=kernel text", "destination=out"}},
    {"QuorCLCompile /PLTM=1 /DEV=0 /DTYP=\"CPU\" /Z \"x\"", "QuorCLCompile",
     {D("platform", 1), I("DEVFlagEncountered", 1), I("ZFlagEncountered", 1), I("ZFlagParamsSet", 0),
      I("DESTFlagEncountered", 0)},
     {"deviceType=CPU", "programSource=x"}},
    {"QuorCLCompile", "QuorCLCompile", {I("programSourceEncountered", 0), Null("programSource")}, {}},
    {"QuorCLInfo", "QuorCLInfo", {I("calledFromFunction", 0), Null("threadInfo")}, {}},
};

class CommandLine : public ProbeHost {
protected:
    void SetUp() override {
        // The base set-up has to come first, since the lines below already use host.
        ProbeHost::SetUp();
        for (const char* w : {"a", "b", "c"}) host->makeWave(w, 2, {4});
        // The folder must exist before a wave can be made inside it.
        host->newDataFolder("root:sub");
        host->makeWave("root:sub:d", 4, {3});
        // Makes w0 to w12, one more than dataWaves holds. The refused thirteen-wave line therefore
        // fails on the count and not on a missing wave.
        for (int i = 0; i < 13; ++i) host->makeWave("w" + std::to_string(i), 2, {1});
        host->setString("src", "kernel text");
        host->setNumber("n", 64);
    }

    void check(const ParamRecord& r, const Check& c) {
        SCOPED_TRACE(std::string(c.field) + "[" + std::to_string(c.index) + "]");
        switch (c.kind) {
            // Check keeps integers as double; the small values used here survive the trip back to
            // int exactly.
            case Check::Int: EXPECT_EQ(r.getInt(c.field, c.index), static_cast<int>(c.number)); break;
            // Exact comparison works because the expected numbers, such as 2.5 or 1024, have exact
            // binary forms.
            case Check::Number: EXPECT_EQ(r.getDouble(c.field, c.index), c.number); break;
            // The wave is looked up by name when the check runs, so the record must hold the very
            // handle the host has for that name.
            case Check::WaveIs: EXPECT_EQ(r.getHandle(c.field, c.index), host->wave(c.wave)); break;
            case Check::NotNull: EXPECT_NE(r.getHandle(c.field, c.index), nullptr); break;
            case Check::Null: EXPECT_EQ(r.getHandle(c.field, c.index), nullptr); break;
        }
    }
};

TEST_F(CommandLine, FillsTheRecordAsTheTemplateSays) {
    for (const auto& c : kLines) {
        SCOPED_TRACE(c.line);
        // Cleared for each row, so a printed line from an earlier row cannot satisfy this one.
        host->clearHistory();
        ASSERT_EQ(host->run(c.line), 0) << host->lastError();
        ParamRecord r = received(c.operation);
        // The loop variable hides the member function of the same name, hence the this->.
        for (const auto& check : c.checks) this->check(r, check);
        auto lines = host->historyLines();
        // Looks for each expected line anywhere in the history; order and additional lines do not
        // matter.
        for (const auto& p : c.printed) EXPECT_NE(std::find(lines.begin(), lines.end(), p), lines.end()) << p;
    }
}

// Covers the upper bound of the array: elements 0 to 11 each get their own wave and their own
// ParamsSet mark.
TEST_F(CommandLine, TwelveWavesFillTheWholeArray) {
    ASSERT_EQ(host->run(std::string("QuorCL ") + k12), 0) << host->lastError();
    ParamRecord r = received("QuorCL");
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(r.getHandle("dataWaves", i), host->wave("w" + std::to_string(i)));
        EXPECT_EQ(r.getInt("dataWavesParamsSet", i), 1);
    }
}

// A destination is stored as a folder handle plus a bare name, so root:sub:out splits into the
// handle of root:sub and "out". The second half uses a name without a path, which resolves against
// the current folder.
TEST_F(CommandLine, DestinationCarriesTheFolderAndTheName) {
    ASSERT_EQ(host->run("QuorCLCompile /DEST=root:sub:out \"x\""), 0) << host->lastError();
    ParamRecord r = received("QuorCLCompile");
    EXPECT_EQ(r.getHandle("destination"), host->dataFolder("root:sub"));
    EXPECT_EQ(r.getName("destination"), "out");
    EXPECT_NE(host->wave("root:sub:out"), nullptr);

    host->setDataFolder("root:sub");
    ASSERT_EQ(host->run("QuorCLCompile /DEST=here \"x\""), 0) << host->lastError();
    // The current folder is now root:sub, so the record is asked for there.
    r = received("QuorCLCompile", "root:sub");
    EXPECT_EQ(r.getHandle("destination"), host->dataFolder("root:sub"));
    EXPECT_EQ(r.getName("destination"), "here");
}

TEST_F(CommandLine, TextHandlesAreTheHostsAndGoneAfterTheCall) {
    // Counted after set-up, so handles the fixture already holds belong to the baseline.
    long before = memory::liveHandles();
    ASSERT_EQ(host->run("QuorCL /KERN=\"add\" /SRCT=src /DTYP=\"CPU\" a"), 0);
    EXPECT_EQ(memory::liveHandles(), before);
    EXPECT_EQ(memory::badDisposals(), 0);
}

struct BadLine {
    const char* line;
    int code;
};

// The code depends on how far a line gets. "/Z=" at the end has no value and is a syntax error,
// while "/Z= a" takes a as the value and fails because no number has that name. A repeated flag is
// refused even in another case, as /Z=1 /z shows.
const BadLine kBadLines[] = {
    // line, code
    {"QuorCL /BAD a", err::kSyntax},
    {"QuorCL /GSZE={1,1} a", err::kSyntax},
    {"QuorCL /GSZE=1,1,1 a", err::kSyntax},
    {"QuorCL /KERN a", err::kSyntax},
    {"QuorCL /Q a", err::kSyntax},
    {"QuorCL /Z=1 /z a", err::kSyntax},
    {"QuorCL /Z=", err::kSyntax},
    {"QuorCL /Z= a", err::kUnknownName},
    {"QuorCL nosuch", err::kUnknownName},
    {"QuorCL a b", err::kSyntax},
    {"QuorCL a,", err::kSyntax},
    {"QuorCL w0, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12", err::kSyntax},
    {"QuorCL /KERN=\"open a", err::kSyntax},
    {"QuorCL /KERN=nosuchstring a", err::kUnknownName},
    {"QuorCL /PLTM=abc a", err::kUnknownName},
    {"QuorCL /PLTM=1x a", err::kSyntax},
    {"QuorCL /PLTM=\"1\" a", err::kSyntax},
    {"QuorCLCompile /DEST=root:nofolder:w \"x\"", err::kUnknownName},
    {"QuorCLCompile /DEST=a_name_that_is_far_too_long_for_it \"x\"", err::kBadName},
    {"QuorCLCompile \"x\", \"y\"", err::kSyntax},
    {"QuorCLInfo extra", err::kSyntax},
    {"QuorCLInfo /Z", err::kSyntax},
};

TEST_F(CommandLine, RefusesLinesThatDoNotMatchWithoutCallingTheOperation) {
    long before = memory::liveHandles();
    for (const auto& c : kBadLines) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(host->run(c.line), c.code) << host->lastError();
        EXPECT_FALSE(host->lastError().empty());
    }
    // One check after the loop covers the whole table, because a call for any row would have left
    // the record wave behind.
    EXPECT_EQ(host->wave("W_Record"), nullptr) << "an execute function ran";
    EXPECT_EQ(memory::liveHandles(), before) << "text handles of refused lines were kept";
}

// A kernel name of the form fail:N makes the probe return N, which run() passes on unchanged. Code
// 10001 also brings a message registered by the module, while 1506 is reported by number alone.
TEST_F(CommandLine, ExecuteResultIsTheRunResult) {
    EXPECT_EQ(host->run("QuorCL /KERN=\"fail:1506\" a"), 1506);
    EXPECT_EQ(host->lastError(), "QuorCL: error 1506");
    EXPECT_EQ(host->run("QuorCL /KERN=\"fail:10001\" a"), 10001);
    EXPECT_EQ(host->lastError(), "QuorCL: error 10001: first probe message");
}

// runOperation() takes the record directly, so it can carry a state the parser does not produce: a
// wave marked as set whose handle is null.
TEST_F(CommandLine, HandFilledRecordReachesTheExecuteFunctionAsIs) {
    ParamRecord r = host->newRecord("QuorCL");
    r.setInt("dataWavesEncountered", 1);
    r.setInt("dataWavesParamsSet", 1, 0);
    r.setHandle("dataWaves", nullptr, 0);  // what no command line can say
    r.setDouble("quiet", -3.25);
    ASSERT_EQ(host->runOperation("QuorCL", r.data()), 0);
    ParamRecord got = received("QuorCL");
    // Compares the raw bytes, so the trailer fields and the fields left unset are covered as well.
    EXPECT_EQ(std::memcmp(got.data(), r.data(), r.size()), 0);
    EXPECT_EQ(host->runOperation("NoSuchOperation", r.data()), err::kUnknownName);
}

}  // namespace
}  // namespace quorhost::test
