// What the benchmarks measure of the UI thread: the longest gap between the
// ticks of a 1 ms timer (how long the event loop did not turn), and a way to
// run the loop until something has happened.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace bench {

// The longest gap between the ticks of a 1 ms timer on the UI thread.
class StallMeter {
public:
    StallMeter();
    void Start();
    // The longest gap so far, the one still open included; the measurement
    // then starts over from now.
    double TakeLongestMs();
    // The same, and the timer stops.
    double LongestMs();

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Runs the event loop (sleeping while it has nothing to do) until `done`;
// false when `timeoutMs` passed first.
bool RunUntil(const std::function<bool()>& done, int timeoutMs);

} // namespace bench
