// TickCount: sixtieths of a second since the host started, unless a test set the clock.
#include <quorhost/HostServices.h>

#include <atomic>
#include <chrono>

namespace {

const auto gStart = std::chrono::steady_clock::now();
std::atomic<bool> gFrozen{false};
std::atomic<uint32_t> gFrozenTicks{0};

}  // namespace

extern "C" uint32_t TickCount(void) {
    if (gFrozen.load()) return gFrozenTicks.load();
    auto elapsed = std::chrono::steady_clock::now() - gStart;
    auto ticks = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * 60 / 1000000;
    return static_cast<uint32_t>(ticks);
}

namespace quorhost::clock {

void setTickCount(uint32_t ticks) {
    gFrozenTicks.store(ticks);
    gFrozen.store(true);
}

void releaseTickCount() { gFrozen.store(false); }

}  // namespace quorhost::clock
