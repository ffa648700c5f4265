// What is known of the kernels of one built program, asked of the driver
// once per kernel name: each kernel's parameter declarations and their
// types, and which remarks on its arguments have been made. A kept program
// holds its QuorCLKnownKernels in its program-cache entry, shared by all its
// runs and let go with the program; a program that is not kept has one of
// its own for its run, so that every such run asks again.
//
// Bounded: an entry for each name a kernel was made of (a name the program
// does not define never gets one), each with at most
// kMostQueriedParameters parameters' facts and a fixed set of remark bits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "opencl/OpenCL.h"
#include "opencl/QuorCLDeclaredType.h"
#include "opencl/QuorCLKernelParameters.h"

// Argument positions whose remarks are remembered (beyond the most waves a
// run takes), and the keys a remark on one may have.
constexpr std::size_t kRemarkedArguments = 16;
constexpr unsigned kRemarkKeys = 256;

class QuorCLKnownKernel {
public:
    // Asks the driver for the kernel's parameters (QueryKernelParameters).
    explicit QuorCLKnownKernel(const cl::Kernel& kernel);

    const QuorCLKernelParameters& parameters() const { return declared; }
    // The type parameter `index` is declared with, where the driver told a
    // type name this module knows.
    const std::optional<QuorCLDeclaredType>& declaredType(std::size_t index) const;

    // True the first time remark `key` is asked for on argument `position`
    // (from any thread), false after, and for a position or key beyond the
    // bounds above.
    bool firstRemark(std::size_t position, unsigned key);

private:
    static constexpr unsigned kWords = kRemarkKeys / 64;

    QuorCLKernelParameters declared;
    std::vector<std::optional<QuorCLDeclaredType>> types;
    std::atomic<std::uint64_t> remarked[kRemarkedArguments][kWords];
};

class QuorCLKnownKernels {
public:
    // What is known of the program's kernel of this name, made from it as
    // `kernel`: asked of the driver on the first call for the name (outside
    // the lock; two threads that ask at once keep the first answer). The
    // reference is valid as long as this object.
    QuorCLKnownKernel& of(const std::string& name, const cl::Kernel& kernel);

private:
    std::mutex mutex;
    std::unordered_map<std::string, std::unique_ptr<QuorCLKnownKernel>> kernels;
};
