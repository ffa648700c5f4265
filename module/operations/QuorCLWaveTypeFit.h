// Whether a wave's type can be what the kernel's parameter reads, judged from
// the parameter's declaration where the driver tells it. Only a clear
// mismatch counts: a buffer on a __global or __constant pointer whose element
// type differs from the pointed-to scalar in kind (integer or floating point)
// or in size, or a value whose type differs so from the parameter's. A
// vector counts by its scalar (a 32-bit float wave on float4* fits), a
// complex wave by its part (complex 32-bit float on float2* fits), and
// signedness alone never counts. Everything else is not judged: a type name
// not known, local memory, and a wave that goes where its word cannot (a
// value on a pointer, a buffer on a value), which OpenCL refuses itself.
#pragma once

#include <optional>

#include "opencl/QuorCLDeclaredType.h"
#include "opencl/QuorCLKernelParameters.h"
#include "operations/QuorCLMemoryFlags.h"

// True where a wave of this type code, taking part as `use` says, cannot be
// what the parameter declared so reads.
bool WaveTypeMismatches(int waveType, const QuorCLMemoryUse& use, QuorCLAddressQualifier address,
                        const std::optional<QuorCLDeclaredType>& declared);
