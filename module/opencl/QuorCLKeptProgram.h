// A program as the program cache keeps it, with the kernels made from it:
// each kept kernel is lent to one run at a time, with what was asked of it
// once (its facts), and what is known of its kernels by name, shared by all
// its runs (QuorCLKnownKernels.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "opencl/OpenCL.h"
#include "opencl/QuorCLKnownKernels.h"

// A local-memory argument of a run: its index and its size in bytes.
struct QuorCLLocalArgument {
    cl_uint index;
    std::size_t bytes;

    bool operator==(const QuorCLLocalArgument& other) const {
        return index == other.index && bytes == other.bytes;
    }
};
using QuorCLLocalArguments = std::vector<QuorCLLocalArgument>;

// What a kept kernel answered once. A kernel's CL_KERNEL_LOCAL_MEM_SIZE
// counts its own local arrays and the local arguments set, so the answer is
// kept with the local arguments it was given for and asked again for others.
struct QuorCLKernelFacts {
    cl_uint argumentCount = 0;  // CL_KERNEL_NUM_ARGS, as its known kernel tells it
    bool localMemoryKnown = false;
    cl_ulong localMemoryBytes = 0;  // CL_KERNEL_LOCAL_MEM_SIZE
    QuorCLLocalArguments localMemoryArguments;
};

struct QuorCLKeptKernel {
    std::string name;
    cl::Kernel kernel;
    QuorCLKernelFacts facts;
};

// At most this many idle kernels per kept program, of all its kernel names:
// as many runs at once as a machine has cores borrow one each; a run beyond
// makes its own and releases it.
constexpr std::size_t kKeptKernelsPerProgram = 16;

struct QuorCLKeptProgram {
    explicit QuorCLKeptProgram(cl::Program program, bool keepsKernels)
        : program(std::move(program)),
          keepsKernels(keepsKernels),
          known(std::make_shared<QuorCLKnownKernels>()) {}
    QuorCLKeptProgram(const QuorCLKeptProgram&) = delete;
    QuorCLKeptProgram& operator=(const QuorCLKeptProgram&) = delete;

    // Destroyed in reverse: the idle kernels, then the program.
    const cl::Program program;
    // False for a program that serves one run alone (the cache off, a source
    // that includes a file, a second build of a program kept meanwhile): its
    // kernel is made for the run and released after it, asked nothing.
    const bool keepsKernels;
    // What is known of its kernels: the program's own, or (not kept) the run's.
    const std::shared_ptr<QuorCLKnownKernels> known;
    // Under the program cache's mutex: whether the cache still holds the
    // program, and its kernels no run has borrowed.
    bool inCache = false;
    std::vector<QuorCLKeptKernel> idleKernels;
};
