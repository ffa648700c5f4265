// The names a shared object exports: the defined entries of its dynamic
// symbol table, read from the file itself.
#pragma once

#include <string>
#include <vector>

namespace hosttest {

// Defined function and object symbols of the file's .dynsym (32- or 64-bit
// ELF). Throws std::runtime_error when the file cannot be read as ELF.
std::vector<std::string> DefinedDynamicSymbols(const std::string& path);

}  // namespace hosttest
