// quorhost [options] MODULE [SCRIPT]: loads a module and runs a script against it.
#include "Options.h"

#include <quorhost/Host.h>

#include <fstream>
#include <iostream>

namespace {

// History uses carriage returns as line ends; the terminal wants line feeds.
void printHistory(quorhost::Host& host) {
    // takeHistory hands over just the text added since its previous call, so calling this after
    // the load and after each line prints the output in order without repeats.
    std::string text = host.takeHistory();
    for (char& c : text)
        if (c == '\r') c = '\n';
    std::cout << text << std::flush;
}

// "runs/a.txt" gives "runs" and "a.txt" gives an empty string, which setFileDirectory takes as the
// working directory. Standard input ends up there too.
std::string directoryOf(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
    quorhost::cli::Options options;
    try {
        options = quorhost::cli::parseOptions(argc, argv);
    } catch (const std::exception& x) {
        std::cerr << "quorhost: " << x.what() << "\n\n" << quorhost::cli::kUsage;
        return 2;
    }
    // Exit codes: 0 for success or help, 1 for a failed load or script line, 2 for bad usage or an
    // unreadable script.
    if (options.help) {
        std::cout << quorhost::cli::kUsage;
        return 0;
    }

    std::ifstream file;
    if (!options.script.empty()) {
        file.open(options.script);
        if (!file) {
            std::cerr << "quorhost: cannot read " << options.script << "\n";
            return 2;
        }
    }
    std::istream& script = options.script.empty() ? std::cin : file;

    quorhost::Host host(options.host);
    host.setFileDirectory(directoryOf(options.script));
    quorhost::LoadReport report = host.load(options.module);
    printHistory(host);
    for (const auto& w : report.warnings) std::cerr << "quorhost: warning: " << w << "\n";
    for (const auto& e : report.errors) std::cerr << "quorhost: " << options.module << ": " << e << "\n";
    bool failed = !report.ok();
    // Without a started module there is nothing to run against. Other load problems end the
    // program here only in strict mode; otherwise the script still runs and the exit code becomes
    // 1.
    if (!report.opened) return 1;
    if (failed && options.strict) return 1;

    std::string line;
    for (int number = 1; std::getline(script, line); ++number) {
        // getline removes the line feed only, so a script with CR LF line ends would otherwise
        // pass a carriage return to the command.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        int code = host.run(line);
        printHistory(host);
        if (code == 0) continue;
        failed = true;
        std::cerr << (options.script.empty() ? "stdin" : options.script) << ":" << number << ": "
                  << host.lastError() << "\n";
        if (options.strict) break;
    }
    return failed ? 1 : 0;
}
