// Host commands of scripts: what they make and what they print.
#include "ProbeHost.h"
#include "QuorCLIdentity.h"

#include <quorhost/Errors.h>

#include <cstdio>
#include <fstream>

namespace quorhost::test {
namespace {

// Runs small scripts line by line through the host and compares the exact history text, or the
// error code for lines that must fail. Successful scripts each start on a newly loaded host, while
// the failing lines share one host prepared with a numeric and a text wave. Further tests cover
// seeded random fills, file round trips and the listings that describe the loaded module.
struct ScriptCase {
    std::vector<std::string> lines;
    std::string printed;  // history after the lines, carriage returns as line ends
};

// Ramps run down the first dimension fastest, which fixes the printed order. In a 2 x 3 wave,
// element [1][2] holds 1 + 2 * 2 = 5, row 0 reads 0, 2, 4, and m[0] leaves the second index at 0.
// Without /N the value list sets the length. The byte count covers both parts of complex points: 3
// x 2 points of complex int8 take 12 bytes. In QHProbe, /I={0,1} labels row 1 and /I={1,1} labels
// column 1.
const ScriptCase kScripts[] = {
    // lines, printed
    {{"Make /N=3 a", "Print a"}, "a (float32, 3) = {0,0,0}\r"},
    {{"Make /Y=4 /N=3 d = {2.5, 10, -1}", "Print d"}, "d (float64, 3) = {2.5,10,-1}\r"},
    {{"Make /Y=4 d = {0.1, 1e21, 1.0000000000000002}", "Print d"}, "d (float64, 3) = {0.1,1e+21,1.0000000000000002}\r"},
    {{"Make /Y=96 u = {1, 4294967295}", "Print u"}, "u (uint32, 2) = {1,4294967295}\r"},
    {{"Make /Y=8 s = {-1, 127}", "Print s"}, "s (int8, 2) = {-1,127}\r"},
    {{"Make /Y=3 c = {1, 2}", "Print c"}, "c (complex float32, 2) = {(1,0),(2,0)}\r"},
    {{"Make /T t = {\"x\", \"y\\\"z\"}", "Print t"}, "t (text, 2) = {\"x\",\"y\\\"z\"}\r"},
    {{"Make /Y=16384 /N=2 k", "Print k"}, "k (kind 16384, 2): no numeric data\r"},
    {{"Make /N=0 z", "Print z"}, "z (float32, 0 points) = {}\r"},
    {{"Make /Y=9 /N=(3,2) b", "ShowWave b"}, "root:b: complex int8, 3 x 2, 12 bytes of data\r"},
    {{"Make /T /N=2 /MARK=3 t", "ShowWave t"}, "root:t: text, 2, 2 text elements, layout marker 3\r"},
    {{"Make /N=(2,3) m", "Fill m ramp", "Print m"}, "m (float32, 2 x 3)\r  [0]: 0, 2, 4\r  [1]: 1, 3, 5\r"},
    {{"Make /N=(2,1,2) m", "Fill m ramp", "Print m"},
     "m (float32, 2 x 1 x 2)\r  [*][*][0]\r  [0]: 0\r  [1]: 1\r  [*][*][1]\r  [0]: 2\r  [1]: 3\r"},
    {{"Make /N=(2,3) m", "Fill m ramp", "Print m[1][2], m[0]"}, "5\r0\r"},
    {{"Make /N=3 a", "Fill a const 2.5", "Print a"}, "a (float32, 3) = {2.5,2.5,2.5}\r"},
    {{"Make /Y=3 /N=2 c", "Fill c ramp", "Print c"}, "c (complex float32, 2) = {(0,0),(1,0)}\r"},
    {{"Variable x = 0.1", "Variable y = -2", "Print x, y"}, "0.1\r-2\r"},
    {{"String s = \"hi there\"", "String s2 = s", "Print s2"}, "hi there\r"},
    {{"Echo hello   world"}, "hello   world\r"},
    {{"# a comment", "", "   ", "  # indented comment"}, ""},
    {{"Print \"quoted\\ttext\""}, "quoted\ttext\r"},
    {{"NewDataFolder /S root:f", "Make /N=1 w", "SetDataFolder root", "Print root:f:w"}, "w (float32, 1) = {0}\r"},
    {{"SendMessage 5"}, "message 5\rmessage 5 answered 1005\r"},
    {{"QuorCLCompile \"x\"", "Print V_Flag, S_BuildLog"}, "programSource=x\r7\rlog of x\r"},
    // An output variable hides a script variable of its name wherever a line reads it.
    {{"Variable V_Flag = 5", "String S_BuildLog = \"mine\"", "QuorCLCompile \"x\"", "Make /Y=4 d = {V_Flag}",
      "String s = S_BuildLog", "Print d, s, V_Flag"},
     "programSource=x\rd (float64, 1) = {7}\rlog of x\r7\r"},
    {{"Make /N=(3,2) m", "QHProbe /W=m /I={0,1} /T=\"second\" \"label\"", "QHProbe /W=m /I={1,1} /T=\"cols\" \"label\"",
      "Print m"},
     "m (float32, 3 x 2)\r  columns: , cols\r  [0]: 0, 0\r  [1] second: 0, 0\r  [2]: 0, 0\r"},
    {{"Make /T /N=2 t", "QHProbe /W=t /I={0,0} /T=\"Vendor\" \"label\"", "Print t"},
     "t (text, 2)\r  [0] Vendor: \"\"\r  [1]: \"\"\r"},
};

class Commands : public ProbeHost {
protected:
    void SetUp() override {
        ProbeHost::SetUp();
        // Drops whatever the base set-up printed, so tests start from an empty history.
        host->clearHistory();
    }
};

TEST_F(Commands, MakeAndPrintAsTheScriptSays) {
    for (const auto& c : kScripts) {
        SCOPED_TRACE(c.lines.front());
        // Scripts reuse names such as m and d, and Make without /O refuses an existing name, so
        // each script needs a new host.
        load(HostOptions{});
        // Loading may print too, and the comparison below is against the whole history.
        host->clearHistory();
        for (const auto& l : c.lines) ASSERT_EQ(host->run(l), 0) << l << ": " << host->lastError();
        EXPECT_EQ(host->history(), c.printed);
    }
}

TEST_F(Commands, RandomFillIsSeeded) {
    // Returns only the text printed for one fill. The deduced return type is a copy, so clearing
    // the history in the next call leaves earlier results intact.
    auto values = [&](const char* seed) {
        host->clearHistory();
        host->run(std::string("Fill r random ") + seed);
        host->run("Print r");
        return host->history();
    };
    ASSERT_EQ(host->run("Make /Y=4 /N=8 r"), 0);
    std::string a = values("7");
    EXPECT_EQ(values("7"), a);
    EXPECT_NE(values("8"), a);
    // Repeats the seed check with another number type; /O is needed because r already exists.
    ASSERT_EQ(host->run("Make /O /Y=32 /N=8 r"), 0);
    EXPECT_EQ(values("7"), values("7"));
}

TEST_F(Commands, WaveBytesAndTextGoToAndFromFiles) {
    std::string dir = ::testing::TempDir();
    // Bare file names in the commands below resolve against this directory.
    host->setFileDirectory(dir);
    ASSERT_EQ(host->run("Make /Y=80 /N=4 a = {1, 2, 65535, 0}"), 0);
    ASSERT_EQ(host->run("SaveWave a \"qh_a.bin\""), 0) << host->lastError();
    // Overwrites the values so that the 65535 read back further down can only come from the file.
    // Without the load it would be 9.
    ASSERT_EQ(host->run("Fill a const 9"), 0);
    ASSERT_EQ(host->run("LoadWave a \"qh_a.bin\""), 0) << host->lastError();
    EXPECT_EQ(host->numericValue(host->wave("a"), 2), 65535);
    ASSERT_EQ(host->run("Make /Y=80 /N=3 short"), 0);
    // The file holds four points and this wave has three, and the size mismatch is reported as a
    // file error.
    EXPECT_EQ(host->run("LoadWave short \"qh_a.bin\""), err::kFileError);
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // LoadText opens the file.
    std::ofstream(dir + "/qh_src.cl") << "kernel void k() {}\n";
    ASSERT_EQ(host->run("LoadText src \"" + dir + "/qh_src.cl\""), 0) << host->lastError();
    EXPECT_EQ(host->string("src"), "kernel void k() {}\n");
    EXPECT_EQ(host->run("LoadText src \"qh_missing.cl\""), err::kFileError);
    std::remove((dir + "/qh_a.bin").c_str());
    std::remove((dir + "/qh_src.cl").c_str());
}

struct FailingLine {
    const char* line;
    int code;
};

// Several rows rely on the waves made by the test: exists has 3 points, so index 3 is the first
// one out of range, and txt is a text wave, which a numeric ramp cannot fill. Threads passes on
// the error of the command it runs, hence the unknown name in its second row.
const FailingLine kFailing[] = {
    // line, code
    {"Frobnicate 1", err::kUnknownName},
    {"Make /N=3 exists", err::kNameExists},
    {"Make /Y=6 /N=1 x", err::kBadType},
    {"Make /N=(1,2,3,4,5) x", err::kBadDimensions},
    {"Make /N=2 x = {1, 2, 3}", err::kBadDimensions},
    {"Make /Q x", err::kSyntax},
    {"Make", err::kSyntax},
    {"Print nosuch", err::kUnknownName},
    {"Print exists[3]", err::kIndexOutOfRange},
    {"Fill txt ramp", err::kBadType},
    {"Fill exists sideways", err::kSyntax},
    {"SetDataFolder root:none", err::kUnknownName},
    {"NewDataFolder root", err::kNameExists},
    {"NewDataFolder root:no:deeper", err::kUnknownName},
    {"String = \"x\"", err::kSyntax},
    {"Variable v = nothing", err::kUnknownName},
    {"ShowOperation Nothing", err::kUnknownName},
    {"Threads 0 Echo x", err::kSyntax},
    {"Threads 2 Frobnicate", err::kUnknownName},
    {"123", err::kSyntax},
};

// Both waves must exist before the loop, or the rows that name them would fail for a different
// reason. The last line shows that /O lifts the name conflict seen in the table.
TEST_F(Commands, FailingLinesReportTheirCodeAndWhy) {
    ASSERT_EQ(host->run("Make /N=3 exists"), 0);
    ASSERT_EQ(host->run("Make /T /N=3 txt"), 0);
    for (const auto& c : kFailing) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(host->run(c.line), c.code) << host->lastError();
        EXPECT_FALSE(host->lastError().empty());
    }
    EXPECT_EQ(host->run("Make /O /N=3 exists"), 0) << "/O replaces";
}

TEST_F(Commands, ShowModuleAndShowOperationDescribeTheRegistration) {
    ASSERT_EQ(host->run("ShowModule"), 0);
    std::string shown = host->takeHistory();
    std::string record = std::to_string(identity::operationNamed("QuorCL").recordBytes);
    for (const std::string& part : std::vector<std::string>{"host version 6.2.0.0, callbacks thread-safe", "ZEBMain returned 0, result 0",
                                   "ZEBI 1100, 10 bytes: first field 4, minimum host version 600",
                                   "ZEBC 1100, 49 bytes: QuorCL 0x8062 QuorCLCompile 0x8062",
                                   "10002 \"second probe message\"", "QuorCL: record " + record + " bytes, options 2",
                                   "numeric output \"" + std::string(identity::operationNamed("QuorCL").numVars) + "\""})
        EXPECT_NE(shown.find(part), std::string::npos) << part << " not in\n" << shown;
    ASSERT_EQ(host->run("ShowOperation QuorCL"), 0);
    shown = host->takeHistory();
    EXPECT_NE(shown.find("QuorCL record, " + record + " bytes"), std::string::npos) << shown;
    EXPECT_NE(shown.find(std::string(sizeof(void*) == 8 ? " 212" : " 192") + "  dataWaves"), std::string::npos) << shown;
}

}  // namespace
}  // namespace quorhost::test
