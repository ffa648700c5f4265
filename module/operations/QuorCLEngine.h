// The kernel-run engine: one kernel, run once over a list of waves, each
// taking part as its memory-flag word says (QuorCLMemoryFlags.h). Every
// failure is thrown as one of the outcome exceptions of
// opencl/QuorCLOutcomeExceptions.h or as QuorCLError: a host result code, a
// line for the user, a silent runtime error for an empty binary.
#pragma once

#include <string>
#include <vector>

#include "zeb/ZEBPlatform.h"
#include "opencl/OpenCL.h"
#include "opencl/QuorCLProgramBytes.h"
#include "operations/QuorCLMemoryFlags.h"

// The kernel run, from source text.
void DoOpenCLCalculation(int platform, int device, cl::NDRange global, cl::NDRange local,
                         const std::string& kernelName, const std::vector<waveHndl>& waves,
                         const std::vector<int>& memoryFlags, const std::string& source);
// The kernel run, from a device binary.
void DoOpenCLCalculation(int platform, int device, cl::NDRange global, cl::NDRange local,
                         const std::string& kernelName, const std::vector<waveHndl>& waves,
                         const std::vector<int>& memoryFlags,
                         const std::vector<unsigned char>& binary);
// The kernel run, from the source or the binary: exactly one is non-null.
void DoOpenCLCalculation(int platform, int device, cl::NDRange global, cl::NDRange local,
                         const std::string& kernelName, const std::vector<waveHndl>& waves,
                         const std::vector<int>& memoryFlags, const std::string* source,
                         const std::vector<unsigned char>* binary);
// The kernel run itself, from bytes the caller holds for the call (a binary wave's
// own data): the program cache reads them, and copies them only to keep a
// program it builds. binaryWave, where the bytes are a wave's, names that
// wave when it holds none.
void DoOpenCLCalculation(int platform, int device, cl::NDRange global, cl::NDRange local,
                         const std::string& kernelName, const std::vector<waveHndl>& waves,
                         const std::vector<int>& memoryFlags, const QuorCLProgramBytes& bytes,
                         waveHndl binaryWave = nullptr);

// Byte size of a wave's data; throws QuorCLHostResult 1 for a type without one.
std::size_t WaveDataSizeInBytes(waveHndl wave);
// Reads a local-memory size: the byte size of a local-memory argument, held by
// a one-point real wave.
std::size_t SharedMemorySizeFromWave(waveHndl wave);
