// A companion process spoken to one line at a time: the pyopencl side of the
// benchmarks (pyopencl_add.py).
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchModule.h"
#include "BenchPlatform.h"

namespace bench {

// A child process spoken to one line at a time.
class Companion {
public:
    explicit Companion(const std::vector<std::string>& command) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
        pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[0]);
            close(toChild[1]);
            close(fromChild[0]);
            close(fromChild[1]);
            std::vector<char*> argv;
            for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            std::printf("unavailable: cannot run %s\n", argv[0]);
            std::fflush(stdout);
            _exit(0);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in = fdopen(toChild[1], "w");
        out = fdopen(fromChild[0], "r");
    }
    ~Companion() {
        std::fclose(in);
        std::fclose(out);
        waitpid(pid, nullptr, 0);
    }
    Companion(const Companion&) = delete;
    Companion& operator=(const Companion&) = delete;

    // The next line the child writes, without its line end; empty at end of file.
    std::string readLine() {
        char* line = nullptr;
        size_t capacity = 0;
        const ssize_t length = getline(&line, &capacity, out);
        std::string text = length > 0 ? std::string(line, static_cast<size_t>(length)) : "";
        std::free(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }
    std::string request(const std::string& line) {
        std::fprintf(in, "%s\n", line.c_str());
        std::fflush(in);
        return readLine();
    }

private:
    pid_t pid = -1;
    FILE* in = nullptr;
    FILE* out = nullptr;
};


// pyopencl_add.py with the add kernel on the benchmark's platform and device,
// its kept arrays aligned as the host aligns waves; its first line is "ready",
// or why it is unavailable.
inline std::vector<std::string> PyopenclAddCommand() {
    const BenchTarget& target = benchTarget();
    return {QUORCL_BENCH_PYTHON, QUORCL_BENCH_DIR "/pyopencl_add.py", kAddKernelSource,
            kAddKernelName, target.platformName, std::to_string(target.deviceIndex),
            std::to_string(quorhost::abi::kWaveDataAlignment)};
}

}  // namespace bench
