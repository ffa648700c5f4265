// Whether a program built from a source text may be kept and given to a later
// run of the same text: only when what the build makes depends on the text
// alone. Not when a preprocessing directive could read another file (the
// file may change while the text does not), nor when the text uses the time
// or date of its build (a build per run gives a new one).
//
// Decided on the text as the compiler reads it: trigraphs replaced, then
// every line splice removed (a backslash at a line's end, with blanks before
// the line end and any line end: LF, CR LF, CR). It errs towards not keeping:
//  - every "#", "%:" and "_Pragma", wherever it stands (in a comment or a
//    string too), opens a directive that runs to the end of its line, a
//    block comment in it running on to its close; a directive in which
//    "include", "import", "embed" or "dependency" appears anywhere
//    (#include, #include_next, #import, #embed, __has_include, the
//    dependency pragma, ...) is taken to read a file, whatever lies between
//    the "#" and the word: blanks of any kind, comments;
//  - "__TIME__", "__DATE__" or "__TIMESTAMP__" anywhere, and where a paste
//    operator ("##", "%:%:") appears, any of these names that whole words of
//    the text could be pasted into.
#pragma once

#include <string_view>

bool IsKeepableSource(std::string_view text);
