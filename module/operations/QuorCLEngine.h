// The kernel-run engine: one kernel, run once over a list of waves, each
// taking part as its memory-flag word says (QuorCLMemoryFlags.h). Every
// failure is thrown as one of the outcome exceptions of
// opencl/QuorCLOutcomeExceptions.h or as QuorCLError: a host result code, a
// line for the user, an explained runtime error for an empty binary.
#pragma once

#include <string>
#include <vector>

#include "zeb/ZEBPlatform.h"
#include "opencl/OpenCL.h"
#include "opencl/QuorCLProgramBytes.h"
#include "operations/QuorCLArgumentRemarks.h"
#include "operations/QuorCLMemoryFlags.h"

// The kernel run: the one way a kernel is run, for QuorCL and for the tests
// alike, from source text or a device binary as bytes the caller holds for
// the call (a binary wave's own data, read in place): the program cache reads
// them, and copies them only to keep a program it builds. binaryWave, where
// the bytes are a wave's, names that wave when it holds none. remarks, where
// given, receives the remarks on the arguments of a run that succeeded
// (QuorCLArgumentRemarks.h), for the caller to tell unless the run is quiet.
void DoOpenCLCalculation(int platform, int device, cl::NDRange global, cl::NDRange local,
                         const std::string& kernelName, const std::vector<waveHndl>& waves,
                         const std::vector<int>& memoryFlags, const QuorCLProgramBytes& bytes,
                         waveHndl binaryWave = nullptr, QuorCLArgumentRemarks* remarks = nullptr);

// Byte size of a wave's data; throws QuorCLHostResult 1 for a type without one.
std::size_t WaveDataSizeInBytes(waveHndl wave);
// Reads a local-memory size: the byte size of a local-memory argument, held by
// a one-point real wave.
std::size_t SharedMemorySizeFromWave(waveHndl wave);
