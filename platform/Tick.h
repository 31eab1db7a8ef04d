// The millisecond tick count as an unsigned 32-bit number that wraps, like
// the platform's tick counter the program's timing code was written for.
// Differences are taken in unsigned arithmetic: `TickCount() - start`.
#pragma once

#include <cstdint>

namespace platform {

std::uint32_t TickCount();
// Milliseconds from `start` to now, correct across one wrap of the counter.
inline std::uint32_t TicksSince(std::uint32_t start) { return TickCount() - start; }

} // namespace platform
