// The memory-flag word of a QuorCL data wave, in one place: its bits, the
// words refused, the OpenCL buffer flags it passes on, and what it makes of
// its argument (a buffer copied in or back or mapped, local memory, a value).
// The engine follows it step by step, and the manual's tables
// (docs/kernel-arguments.md) say the same. A new bit touches this unit and the
// engine step that does its work.
#pragma once

#include "opencl/OpenCL.h"

// Bits of a memory-flag word that belong to the engine; 0x01 to 0x08 are
// OpenCL buffer flags and pass through unchanged. Bits above 0x40 mean nothing.
enum QuorCLMemoryFlag : int {
    kMemReadWrite = 0x01,
    kMemWriteOnly = 0x02,
    kMemReadOnly = 0x04,
    kMemUseHostMemory = 0x08,
    kMemLocalMemory = 0x10,
    kMemByValue = 0x20,
    kMemStagedTransfer = 0x40,
    kOpenCLBufferFlagBits = 0x0F,
    kMemAccessBits = kMemReadWrite | kMemWriteOnly | kMemReadOnly,
};
static_assert(kMemReadWrite == CL_MEM_READ_WRITE && kMemWriteOnly == CL_MEM_WRITE_ONLY &&
                  kMemReadOnly == CL_MEM_READ_ONLY && kMemUseHostMemory == CL_MEM_USE_HOST_PTR,
              "the pass-through bits are OpenCL's buffer flags");
static_assert(kOpenCLBufferFlagBits == (kMemAccessBits | kMemUseHostMemory),
              "the pass-through bits are exactly those four");

// What one word makes of its argument.
struct QuorCLMemoryUse {
    int openCLFlags = 0;      // the buffer's flags, the word's low four bits
    bool local = false;       // a local-memory block of the wave's value in bytes; no buffer
    bool byValue = false;     // the wave's bytes as the argument's value; no buffer
    bool buffer = true;       // a buffer of the wave's bytes
    bool copiedIn = true;     // the wave is written into its buffer before the run
    bool copiedBack = true;   // the buffer is read back into the wave after the run
    bool mapped = false;      // a buffer over the wave's memory that the kernel may write,
                              // mapped after the run to bring the wave up to date
    bool staged = false;      // copies go through a mapped staging buffer
};

// Whether the word makes its argument local memory (sized from the wave's
// value rather than from its bytes).
bool IsLocalMemoryWord(int word);
// The word's OpenCL buffer flags; throws QuorCLHostResult 187 for write-only
// with read-only or use-host-memory with staged transfer, whatever else the
// word holds.
int ConvertQuorCLFlagsToOpenCLFlags(int word);
// What the word makes of its argument. Throws as ConvertQuorCLFlagsToOpenCLFlags,
// and QuorCLError CL_INVALID_VALUE for a buffer with more than one access bit
// (read-write, write-only, read-only), which OpenCL refuses: the module refuses
// it before anything is made, as every driver does not.
QuorCLMemoryUse MemoryUseOfWord(int word);
