// The millisecond tick count as an unsigned 32-bit number that wraps after
// about 49.7 days; the program's timers compare ticks this way.
// Differences are taken in unsigned arithmetic: `TickCount() - start`.
#pragma once

#include <cstdint>

namespace platform {

std::uint32_t TickCount();
// Milliseconds from `start` to now, correct across one wrap of the counter.
inline std::uint32_t TicksSince(std::uint32_t start) { return TickCount() - start; }

} // namespace platform
