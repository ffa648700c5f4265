// Remarks on a run's arguments that do not stop the run, found by the engine
// when the run has succeeded and told by the operation unless /Z makes it
// quiet; the run, its result and its code stay as they are. Each remark is
// made once for a kept program's kernel (QuorCLKnownKernels.h): a loop of
// runs sees it on the first one; a program that is not kept (the cache off)
// shows it on every run.
//   - A wave whose type cannot be what its parameter reads
//     (QuorCLWaveTypeFit.h), where the driver tells the declaration.
//   - A wave given to two or more arguments that each bring their own buffer
//     back into it: the last copy is what the wave keeps, or, where one is a
//     buffer over the wave's memory, OpenCL does not define which.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "zeb/ZEBPlatform.h"
#include "opencl/QuorCLKnownKernels.h"

class QuorCLArgumentRemarks {
public:
    QuorCLArgumentRemarks() = default;

    // The remarks on a run of `kernel`, one of `program`'s kernels, over
    // these waves and words (the run's /MFLG wave, empty without one).
    // Finding them asks nothing of the driver or the host; a run without
    // any allocates nothing.
    static QuorCLArgumentRemarks Find(std::shared_ptr<QuorCLKnownKernels> program,
                                      QuorCLKnownKernel& kernel, const std::vector<waveHndl>& waves,
                                      const std::vector<int>& words);

    bool empty() const { return remarks.empty(); }
    // Prints each remark its kernel has not made before, one line each
    // (ZEBNotice); never throws.
    void tell() const noexcept;

private:
    enum class Kind { kWaveType, kSameWave };
    struct Remark {
        Kind kind;
        std::size_t position;           // the argument (for kSameWave, the first)
        std::vector<std::size_t> more;  // kSameWave: the later arguments, in order
        bool overWave = false;          // kSameWave: one of them over the wave's memory (0x08)
    };

    static QuorCLArgumentRemarks FindAll(std::shared_ptr<QuorCLKnownKernels> program,
                                         QuorCLKnownKernel& kernel,
                                         const std::vector<waveHndl>& waves,
                                         const std::vector<int>& words);
    void tellOne(const Remark& remark) const;

    std::shared_ptr<QuorCLKnownKernels> program;  // holds *kernel
    QuorCLKnownKernel* kernel = nullptr;
    std::vector<waveHndl> waves;
    std::vector<int> words;
    std::vector<Remark> remarks;
};
