// What the benchmarks measure of the UI thread: the gaps between the ticks of
// a 1 ms timer (how long the event loop did not turn), with the part of each
// that the thread spent waiting for a core, and a way to run the loop until
// something has happened.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace bench {

// The UI thread's time on a core and its time waiting in the run queue for
// one, in ns, as the kernel counts them (/proc/thread-self/schedstat); -1
// where the kernel does not count them.
class ThreadSchedule {
public:
    ThreadSchedule();
    ~ThreadSchedule();
    ThreadSchedule(const ThreadSchedule&) = delete;
    ThreadSchedule& operator=(const ThreadSchedule&) = delete;

    struct Times {
        qint64 running = -1;
        qint64 waiting = -1;
    };
    Times Read() const;

private:
    int fd_;
};

// The gaps between the ticks of a 1 ms timer on the UI thread: the longest,
// when it began and how long of it the thread waited for a core (the
// machine's load, not the program's work), how many passed the goal, the
// longest once the waits for a core are taken out (the thread's own work, or
// its waits for a lock or the disk) and how long the thread ran in it, and
// the time the thread ran in all.
class StallMeter {
public:
    struct Stalls {
        double longestMs = 0;
        double longestAtMs = 0; // from the start of the measurement
        double longestWaitingMs = -1;
        double longestOwnMs = -1;        // a gap less the thread's wait for a core
        double longestOwnRunningMs = -1; // of which the thread ran
        double runningMs = -1;
        int overGoal = 0;
    };

    explicit StallMeter(double goalMs = 16);
    void Start();
    // The stalls so far, the gap still open included; the measurement then
    // starts over from now.
    Stalls Take();
    // The same, and the timer stops.
    Stalls Stop();

private:
    void Tick();

    const double goalMs_;
    QTimer timer_;
    QElapsedTimer clock_;
    ThreadSchedule schedule_;
    qint64 since_ = 0;
    qint64 last_ = 0;
    ThreadSchedule::Times firstTimes_;
    ThreadSchedule::Times lastTimes_;
    Stalls stalls_;
};

// Runs the event loop (sleeping while it has nothing to do) until `done`;
// false when `timeoutMs` passed first.
bool RunUntil(const std::function<bool()>& done, int timeoutMs);

} // namespace bench
