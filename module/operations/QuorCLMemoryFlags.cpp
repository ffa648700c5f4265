#include "operations/QuorCLMemoryFlags.h"

#include "zeb/ZEBErrorCodes.h"
#include "opencl/QuorCLError.h"
#include "opencl/QuorCLOutcomeExceptions.h"

namespace {

bool HasAll(int word, int bits) { return (word & bits) == bits; }

bool HasMoreThanOneAccessBit(int word) {
    const int access = word & kMemAccessBits;
    return (access & (access - 1)) != 0;
}

}  // namespace

bool IsLocalMemoryWord(int word) { return (word & kMemLocalMemory) != 0; }

int ConvertQuorCLFlagsToOpenCLFlags(int word) {
    if (HasAll(word, kMemWriteOnly | kMemReadOnly) ||
        HasAll(word, kMemUseHostMemory | kMemStagedTransfer))
        throw QuorCLHostResult(kBadMemoryFlags);
    return word & kOpenCLBufferFlagBits;
}

QuorCLMemoryUse MemoryUseOfWord(int word) {
    QuorCLMemoryUse use;
    use.openCLFlags = ConvertQuorCLFlagsToOpenCLFlags(word);
    use.local = IsLocalMemoryWord(word);
    use.byValue = !use.local && (word & kMemByValue) != 0;
    use.buffer = !use.local && !use.byValue;
    if (!use.buffer) {
        use.copiedIn = use.copiedBack = false;
        return use;
    }
    // Oclgrind takes a buffer with two access bits and copies none of it in.
    if (HasMoreThanOneAccessBit(word)) throw QuorCLError{CL_INVALID_VALUE};
    const bool overWave = (use.openCLFlags & kMemUseHostMemory) != 0;
    use.copiedIn = !overWave && (use.openCLFlags & kMemWriteOnly) == 0;
    use.copiedBack = !overWave && (use.openCLFlags & kMemReadOnly) == 0;
    use.mapped = overWave && (use.openCLFlags & kMemReadOnly) == 0;
    use.staged = (word & kMemStagedTransfer) != 0;
    return use;
}
