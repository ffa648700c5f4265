// A binary that carries PoCL's mark and that PoCL cannot read safely, refused
// with CL_INVALID_BINARY (QuorCLError) before PoCL sees it. PoCL trusts every
// count and length its binaries hold, asserts on what it does not expect
// (aborting the host) and unpacks the files a binary carries into its cache
// folder under the names the binary gives. Refused:
//  - a count or length that runs past the end of its part or of the binary
//    (a file saved and loaded back short), a list of files that does not fill
//    its part exactly, kernel metadata that does not fill its part exactly;
//  - no root entries or more than PoCL's devices write (one, and from format
//    version 10 two), a root entry without files;
//  - a file name that is empty, does not start with "/", has an empty, "."
//    or ".." part or a zero byte, or is longer than any PoCL makes; a file
//    without contents; a build hash (the program's folder in PoCL's cache)
//    that is not letters and digits in parts; a kernel name that is not an
//    identifier;
//  - a flag bit the binary's format version has no field for, a program
//    binary type OpenCL does not define.
// Other binaries, and PoCL binaries of a format version not known here, pass
// untouched. The bytes are read where they lie (a binary wave's own data).
//
// What it cannot check: the native code and the metadata's meaning, which
// PoCL loads and runs as they are.
#pragma once

#include <cstddef>

void RefuseUnsafePoCLBinary(const unsigned char* binary, std::size_t size);
