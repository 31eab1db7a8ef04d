/*
 * Tests that TickCount counts milliseconds, and that TicksSince measures from an earlier tick with
 * a sane bound.
 */
#include "platform/Tick.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Tick, AdvancesInMilliseconds)
{
    const std::uint32_t start = platform::TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint32_t elapsed = platform::TicksSince(start);
    EXPECT_GE(elapsed, 30u);
    // The upper bound of 10 seconds catches a unit far too small or a wrong sign without depending
    // on the machine's speed.
    EXPECT_LT(elapsed, 10000u);
}
