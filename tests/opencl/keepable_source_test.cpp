// Which source texts the program cache may keep: none whose build could read
// another file or the time of the build, in any spelling the compiler reads
// so (digraphs, trigraphs, comments and blanks of every kind between "#" and
// the word), each also with line splices put anywhere in it; and ordinary
// kernels, directives and pastes kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opencl/QuorCLKeepableSource.h"

namespace {

const std::string kKernel = "kernel void k(global int* a) { a[0] = STEP; }\n";

// Sources that the compiler builds with the contents of another file, or with
// the time of the build. Each spelling is followed by the kernel.
const std::vector<std::string> kNotKeptSpellings = {
    "#include \"step.h\"",
    "#include <step.h>",
    "  #  include \"step.h\"",
    "#\tinclude \"step.h\"",
    "#\finclude \"step.h\"",
    "#\vinclude \"step.h\"",
    "#\r include \"step.h\"",
    "#/**/include \"step.h\"",
    "# /* a comment\n over two lines */ include \"step.h\"",
    "/* before */ # include \"step.h\"",
    "%:include \"step.h\"",
    "%: include \"step.h\"",
    "?\?=include \"step.h\"",
    "?\?= include \"step.h\"",
    "#import \"step.h\"",
    "%:import \"step.h\"",
    "?\?=import \"step.h\"",
    "#include_next \"step.h\"",
    "#embed \"step.h\"",
    "#\xC2\xA0include \"step.h\"",  // a no-break space, which the compiler takes for a blank
    "#pragma GCC dependency \"step.h\"",
    "_Pragma(\"GCC dependency \\\"step.h\\\"\")",
    "#if __has_include(\"step.h\")\n#define STEP 1\n#endif",
    "#define STEP (__TIME__[7] - '0')",
    "#define STEP (__DATE__[10] - '0')",
    "#define STEP (__TIMESTAMP__[0])",
    "#define CAT(a, b) a##b\n#define STEP (CAT(__TI, ME__)[7])",
    "#define CAT(a, b) a %:%: b\n#define STEP (CAT(__DA, TE__)[7])",
    "#define CAT(a, b) a##b\n#define XCAT(a, b) CAT(a, b)\n#define STEP (XCAT(XCAT(_, _TIME), __)[7])",
    // A "#include" in a comment or a string is still taken for one.
    "// #include \"step.h\" in a comment\n#define STEP 1",
    "#define STEP 1\nconstant char* s = \"#include\";",
};

// The ways a line can be spliced: backslash and LF, CR LF, CR, LF CR, blanks
// between the backslash and the line end, and the trigraph of the backslash.
const std::vector<std::string> kSplices = {"\\\n", "\\\r\n", "\\\r", "\\\n\r", "\\ \t\n",
                                           "?\?/\n", "?\?/\r\n"};

// The spelling with a splice put between its characters at `at`.
std::string SplicedAt(const std::string& spelling, std::size_t at, const std::string& splice) {
    return spelling.substr(0, at) + splice + spelling.substr(at);
}

// Trigraphs are read before splices: a splice inside "?\?=" leaves no trigraph.
bool InsideATrigraph(const std::string& spelling, std::size_t at) {
    const std::size_t start = spelling.rfind("??", at);
    return start != std::string::npos && at > start && at <= start + 2;
}

TEST(KeepableSources, noSpellingOfAFileReadOrOfTheBuildTimeIsKept) {
    for (const std::string& spelling : kNotKeptSpellings)
        EXPECT_FALSE(IsKeepableSource(spelling + "\n" + kKernel)) << spelling;
}

TEST(KeepableSources, noSpellingIsKeptWithASpliceBetweenAnyTwoOfItsCharacters) {
    for (const std::string& spelling : kNotKeptSpellings)
        for (const std::string& splice : kSplices)
            for (std::size_t at = 1; at < spelling.size(); ++at) {
                if (InsideATrigraph(spelling, at)) continue;
                const std::string spliced = SplicedAt(spelling, at, splice);
                EXPECT_FALSE(IsKeepableSource(spliced + "\n" + kKernel)) << spliced;
            }
}

TEST(KeepableSources, splicesMakeTheWordsTheCompilerReads) {
    const char* const sources[] = {
        "#inc\\\nlude \"step.h\"\n",
        "#\\\ninclude \"step.h\"\n",
        "%\\\n:include \"step.h\"\n",
        "#define STEP (__TI\\\r\nME__[7])\n",
        "#define STEP (__DA?\?/\nTE__[7])\n",
        "#in\\\nclu\\\r\nde \"step.h\"\n",
    };
    for (const char* source : sources) EXPECT_FALSE(IsKeepableSource(source)) << source;
}

TEST(KeepableSources, ordinaryKernelsDirectivesAndPastesAreKept) {
    const char* const sources[] = {
        "kernel void k(global int* a) { a[0] = 1; }",
        "#define N 4\nkernel void k(global int* a) { a[0] = N; }",
        "#pragma OPENCL EXTENSION cl_khr_fp64 : enable\nkernel void k(global double* a) { a[0] = 1; }",
        "#if defined(N)\n#error N\n#endif\nkernel void k(global int* a) { a[0] = 1; }",
        "#define A 1 + \\\n  2\nkernel void k(global int* a) { a[0] = A; }",
        "#define CAT(a, b) a##b\nkernel void CAT(add, One)(global int* a) { a[0] = 1; }",
        "kernel void k(global int* a) { a[0] = a[1] % 3 ? a[2] : a[3]; }",
        "kernel void k(global int* a) { a[0] = __LINE__; }  // no TIME or DATE here",
        "// The kernel's time step\nkernel void k(global float* time) { time[0] += 1; }",
    };
    for (const char* source : sources) EXPECT_TRUE(IsKeepableSource(source)) << source;
}

}  // namespace
