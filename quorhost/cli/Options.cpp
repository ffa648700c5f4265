#include "Options.h"

#include <stdexcept>

namespace quorhost::cli {

const char* const kUsage =
    "usage: quorhost [options] MODULE [SCRIPT]\n"
    "\n"
    "Loads the module file MODULE, runs its ZEBMain, then runs SCRIPT (standard input\n"
    "without one) line by line and prints the history.\n"
    "\n"
    "options:\n"
    "  --host-version V   host version reported to the module (6.2.0 or 6.2.0.0; default 6.2.0.0)\n"
    "  --no-host-version  report no host version at all\n"
    "                     (a Windows module reads the version block of Quor64.exe instead)\n"
    "  --no-threadsafe    refuse the thread-safe callback method (callback 221)\n"
    "  --strict           stop at the first line that fails\n"
    "  --help             this text\n"
    "\n"
    "script lines: an operation of the module, or one of\n"
    "  Make [/Y=type] [/T] [/N=(rows[,cols[,layers[,chunks]]])] [/O] [/MARK=m] name[, name] [= {values}]\n"
    "  String name = \"text\"      Variable name = number      LoadText name \"file\"\n"
    "  Fill name ramp | const v | random seed\n"
    "  LoadWave name \"file\"      SaveWave name \"file\"        (raw native bytes)\n"
    "  Print name[, name]        ShowWave name               Echo text\n"
    "  NewDataFolder [/O] [/S] root:a      SetDataFolder root:a\n"
    "  SendMessage n             Threads [/R=m] n <line>     (m runs on each of n threads)\n"
    "  ShowModule                ShowOperation name\n"
    "  # comment\n"
    "\n"
    "The user's manual of the module's operations: docs/README.md\n";

// Order decides meaning: in "quorhost m --strict" the loop stops at m, and "--strict" becomes the
// script name.
Options parseOptions(int argc, char** argv) {
    Options o;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a.size() < 2 || a.compare(0, 2, "--") != 0) break;
        // Returns at once, so help needs no module and later arguments are not examined.
        if (a == "--help") {
            o.help = true;
            return o;
        } else if (a == "--strict") {
            o.strict = true;
        } else if (a == "--no-threadsafe") {
            o.host.acceptThreadSafe = false;
        } else if (a == "--no-host-version") {
            // This and --host-version write the same field, so the later one on the line wins.
            o.host.version = std::nullopt;
        } else if (a == "--host-version" || a.rfind("--host-version=", 0) == 0) {
            std::string v;
            if (a == "--host-version") {
                // The increment steps onto the value, so the loop does not treat it as an option,
                // and the end is tested before argv is read.
                if (++i == argc) throw std::runtime_error("--host-version needs a version");
                v = argv[i];
            } else {
                v = a.substr(std::string("--host-version=").size());
            }
            auto parsed = HostVersion::parse(v);
            if (!parsed) throw std::runtime_error("not a version: " + v + " (use e.g. 6.2.0 or 6.2.0.0)");
            o.host.version = parsed;
        } else {
            throw std::runtime_error("unknown option " + a);
        }
    }
    if (i == argc) throw std::runtime_error("no module file given");
    o.module = argv[i++];
    // Without a second name, o.script keeps its initial value.
    if (i < argc) o.script = argv[i++];
    if (i < argc) throw std::runtime_error("more than one script given");
    return o;
}

}  // namespace quorhost::cli
