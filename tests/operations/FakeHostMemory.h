// A minimal memory manager standing in for the host's, for a test executable
// that links the module's code without the stand-in host: it can report any
// size for a handle without holding that many bytes, and it records the
// largest block the process asks the C++ allocator for.
#pragma once

#include <cstddef>

#include "zeb/ZEBPlatform.h"

namespace fakehost {

// GetHandleSize reports `size` for `h` from now on (the block keeps its real bytes).
void reportHandleSize(Handle h, QIndex size);
// Largest operator new / new[] request since the last reset. Requests above
// kRefusedAllocation are refused with std::bad_alloc, so a test that reaches
// one never takes that much memory.
std::size_t largestAllocation();
void resetLargestAllocation();
constexpr std::size_t kRefusedAllocation = std::size_t{64} << 20;

long liveHandles();

}  // namespace fakehost
