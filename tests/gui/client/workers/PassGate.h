// Holds the picture scheduler's pass at a named point until the test lets it
// go, so that a click lands at exactly that moment of the pass, however
// loaded the machine. Inside the first copy's clearing of the strip, which
// runs on the UI thread, it runs InClear instead.
//
// Give it to the scheduler with SetPassHook; it must outlive every pass that
// may still reach it (open it and stop the scheduler before it goes).
#pragma once

#include "workers/ScheduleThread.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace guitest {

class PassGate final : public ScheduleThread::PassHook {
public:
    using Point = ScheduleThread::PassPoint;

    // The next time the pass reaches `point` (any point on its own thread
    // when none is given), it waits there until Release.
    void HoldAt(std::optional<Point> point);
    // Runs the event loop, which the pass needs for its synchronised calls,
    // until the pass waits at the point; false when it never came there.
    bool WaitUntilHeld();
    void Release();
    // Holds nothing any more, now or later: for the end of a test.
    void Open();

    // Run once, on the UI thread, the next time the first copy clears the
    // strip.
    std::function<void()> InClear;

    void Reached(Point point) override;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    std::optional<Point> target_;
    bool holding_ = false;
    bool open_ = false;
};

} // namespace guitest
