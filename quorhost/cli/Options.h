// Command-line options of the quorhost program.
#pragma once

#include <quorhost/Host.h>

#include <optional>
#include <string>

namespace quorhost::cli {

struct Options {
    HostOptions host;
    bool strict = false;
    bool help = false;
    std::string module;
    std::string script;  // empty: standard input
};

// Parses argv; throws std::runtime_error with the reason on bad usage.
Options parseOptions(int argc, char** argv);
extern const char* const kUsage;

}  // namespace quorhost::cli
