// Oclgrind's reports as a test oracle. Oclgrind writes a diagnostic to
// standard error for every misuse of the OpenCL API it checks and every bad
// access of a kernel, even when the run returns success and the results look
// right. A program linked with OclgrindDiagnostics.cpp captures standard error
// (file descriptor 2) around every case; a diagnostic the case did not
// declare fails it, and so does a declared one that never came.
//
//   TEST_F(Oracle, readPastTheEnd) {
//       oclgrind::expectDiagnostic("Invalid read of size 4");
//       ... run the operation ...
//       EXPECT_NE(oclgrind::capturedErrorOutput().find("At line 3"), std::string::npos);
//   }
#pragma once

#include <string>
#include <vector>

namespace oclgrind {

// The running case expects at least one diagnostic holding `text`; every
// diagnostic of the case must hold one of the texts it declared.
void expectDiagnostic(const std::string& text);

// What the running case has written to standard error so far.
std::string capturedErrorOutput();

// The diagnostics in a text of Oclgrind's output, one block of lines each:
// a heading ("Invalid read of size 4", "Oclgrind - OpenCL runtime error
// detected") followed by lines that start with a tab and name the kernel or
// the API function. Other lines (a driver's or a compiler's) are no
// diagnostic.
std::vector<std::string> diagnosticsIn(const std::string& text);

// Diagnostics that cases of a program expect, for cases that cannot declare
// them themselves (they are shared with the other platforms' runs). `test` is
// the case's full name ("Suite.case/param") or a shell pattern of names
// ("Suite.case/*_sharedHostMemory").
struct ExpectedDiagnostic {
    std::string test;
    std::string text;
};
// Adds a table; call before the cases run (a static initialiser will do).
bool registerExpectedDiagnostics(const std::vector<ExpectedDiagnostic>& table);

}  // namespace oclgrind
