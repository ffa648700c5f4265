// The kernel-run engine: one kernel, run once over a list of waves, each
// taking part as its memory-flag word says. Every failure is thrown: a host
// error code as int, an OpenCL status as QuorCLError, std::runtime_error with
// a message for the user, std::out_of_range for an empty binary.
#pragma once

#include <string>
#include <vector>

#include "zeb/ZEBPlatform.h"
#include "opencl/OpenCL.h"
#include "opencl/QuorCLProgramBytes.h"

// Bits of a memory-flag word that belong to the engine; 0x01 to 0x08 are
// OpenCL buffer flags and pass through unchanged.
enum QuorCLMemoryFlag : int {
    kMemReadWrite = 0x01,
    kMemWriteOnly = 0x02,
    kMemReadOnly = 0x04,
    kMemUseHostMemory = 0x08,
    kMemSharedMemory = 0x10,
    kMemByValue = 0x20,
    kMemStagedTransfer = 0x40,
    kOpenCLBufferFlagBits = 0x0F,
};
static_assert(kMemReadWrite == CL_MEM_READ_WRITE && kMemWriteOnly == CL_MEM_WRITE_ONLY &&
                  kMemReadOnly == CL_MEM_READ_ONLY && kMemUseHostMemory == CL_MEM_USE_HOST_PTR,
              "the pass-through bits are OpenCL's buffer flags");
static_assert(kOpenCLBufferFlagBits ==
                  (kMemReadWrite | kMemWriteOnly | kMemReadOnly | kMemUseHostMemory),
              "the pass-through bits are exactly those four");

void DoOpenCLCalculation(int platform, int device, cl::NDRange global, cl::NDRange local,
                         const std::string& kernelName, const std::vector<waveHndl>& waves,
                         const std::vector<int>& memoryFlags, const std::string& source);
void DoOpenCLCalculation(int platform, int device, cl::NDRange global, cl::NDRange local,
                         const std::string& kernelName, const std::vector<waveHndl>& waves,
                         const std::vector<int>& memoryFlags,
                         const std::vector<unsigned char>& binary);
// Exactly one of source and binary is non-null.
void DoOpenCLCalculation(int platform, int device, cl::NDRange global, cl::NDRange local,
                         const std::string& kernelName, const std::vector<waveHndl>& waves,
                         const std::vector<int>& memoryFlags, const std::string* source,
                         const std::vector<unsigned char>* binary);
// Does the work, from bytes the caller holds for the call (a binary wave's
// own data): the program cache reads them, and copies them only to keep a
// program it builds.
void DoOpenCLCalculation(int platform, int device, cl::NDRange global, cl::NDRange local,
                         const std::string& kernelName, const std::vector<waveHndl>& waves,
                         const std::vector<int>& memoryFlags, const QuorCLProgramBytes& bytes);

// Byte size of a wave's data; throws the int 1 for a type without one.
std::size_t WaveDataSizeInBytes(waveHndl wave);
// Byte size of a local-memory argument, held by a one-point real wave.
std::size_t SharedMemorySizeFromWave(waveHndl wave);
// The word's OpenCL buffer flags; throws the int 187 for a refused combination.
int ConvertQuorCLFlagsToOpenCLFlags(int word);
