// The export and import directories of a 64-bit Windows module, read from the
// file itself (not through the loader, which would resolve the imports).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace hosttest {

struct PeExports {
    std::string moduleName;          // the name the export directory records
    std::vector<std::string> names;  // exported names, in the directory's order
    unsigned functionCount = 0;      // entries of the address table (ordinals included)
};

// Imported function names by the file they are imported from, as written in
// the import directory.
using PeImports = std::map<std::string, std::vector<std::string>>;

// Throw std::runtime_error when the file is not a PE32+ image.
PeExports ReadPeExports(const std::string& path);
PeImports ReadPeImports(const std::string& path);

}  // namespace hosttest
