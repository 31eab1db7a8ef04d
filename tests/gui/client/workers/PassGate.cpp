/*
 * Implements the gate's handshake: HoldAt arms it, the scheduler's thread blocks in Reached at a
 * matching point, WaitUntilHeld turns the event loop until that block begins, and Release or Open
 * wakes it, all under one mutex and condition variable.
 */
#include "PassGate.h"

#include "FormFixture.h"

#include <chrono>
#include <utility>

namespace guitest {

void PassGate::HoldAt(std::optional<Point> point)
{
    std::lock_guard lock(mutex_);
    armed_ = true;
    target_ = point;
}

bool PassGate::WaitUntilHeld()
{
    return RunLoopUntil([&] {
        std::lock_guard lock(mutex_);
        return holding_;
    });
}

void PassGate::Release()
{
    std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
}

void PassGate::Open()
{
    std::lock_guard lock(mutex_);
    open_ = true;
    holding_ = false;
    changed_.notify_all();
}

void PassGate::Reached(Point point)
{
    if (point == Point::FirstClear) {
        // Emptied before the call, so it runs once, and a callback that sets InClear again arms it
        // anew.
        if (InClear) std::exchange(InClear, nullptr)();
        return;
    }
    std::unique_lock lock(mutex_);
    if (open_ || !armed_ || (target_ && *target_ != point)) return;
    // Disarmed so that one HoldAt holds one pass point only.
    armed_ = false;
    holding_ = true;
    // Bounded only so that a failed test cannot keep the pass for ever.
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !holding_; });
    // Cleared here too, so a timed-out wait does not leave holding_ true.
    holding_ = false;
}

} // namespace guitest
