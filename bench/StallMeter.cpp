/*
 * Measures how long the UI event loop goes without turning, from the gaps between ticks of a 1 ms
 * precise timer, and reads the thread's kernel run and wait times at each tick. Start resets the
 * clock and counters, each Tick updates the records, and Take closes the open gap and restarts
 * from the last tick. RunUntil polls a condition every millisecond in a nested event loop.
 */
#include "StallMeter.h"

#include <QEventLoop>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace bench {

ThreadSchedule::ThreadSchedule() : fd_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}

ThreadSchedule::~ThreadSchedule()
{
    if (fd_ >= 0) ::close(fd_);
}

ThreadSchedule::Times ThreadSchedule::Read() const
{
    char text[128] = {};
    // A file that did not open or a failed read gives -1 for both times.
    if (fd_ < 0 || ::pread(fd_, text, sizeof text - 1, 0) <= 0) return {};
    long long running = 0;
    long long waiting = 0;
    // Schedstat's first two fields are the time run and the time waiting in the run queue.
    if (std::sscanf(text, "%lld %lld", &running, &waiting) != 2) return {};
    return {running, waiting};
}

StallMeter::StallMeter(double goalMs) : goalMs_(goalMs)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
}

void StallMeter::Start()
{
    clock_.start();
    since_ = last_ = 0;
    stalls_ = {};
    lastTimes_ = firstTimes_ = schedule_.Read();
    timer_.start();
}

StallMeter::Stalls StallMeter::Take()
{
    Tick();
    Stalls taken = stalls_;
    // Stays -1 when either reading failed.
    if (firstTimes_.running >= 0 && lastTimes_.running >= 0)
        taken.runningMs = static_cast<double>(lastTimes_.running - firstTimes_.running) / 1e6;
    // The next measurement starts at the last tick, so longestAtMs counts from there.
    since_ = last_;
    stalls_ = {};
    firstTimes_ = lastTimes_;
    return taken;
}

StallMeter::Stalls StallMeter::Stop()
{
    const Stalls taken = Take();
    timer_.stop();
    return taken;
}

void StallMeter::Tick()
{
    const qint64 now = clock_.nsecsElapsed();
    const ThreadSchedule::Times times = schedule_.Read();
    const double gapMs = static_cast<double>(now - last_) / 1e6;
    const bool counted = times.waiting >= 0 && lastTimes_.waiting >= 0;
    const double waitingMs = counted ? static_cast<double>(times.waiting - lastTimes_.waiting) / 1e6 : -1;
    const double runningMs = counted ? static_cast<double>(times.running - lastTimes_.running) / 1e6 : -1;
    if (gapMs > goalMs_) ++stalls_.overGoal;
    if (gapMs > stalls_.longestMs) {
        stalls_.longestMs = gapMs;
        // Where the gap began: a gap opening 40 ms in, after since_ at 10 ms, gives 30.
        stalls_.longestAtMs = static_cast<double>(last_ - since_) / 1e6;
        stalls_.longestWaitingMs = waitingMs;
    }
    // A 30 ms gap with 12 ms spent waiting for a core counts as an own stall of 18 ms.
    if (counted && gapMs - waitingMs > stalls_.longestOwnMs) {
        stalls_.longestOwnMs = gapMs - waitingMs;
        stalls_.longestOwnRunningMs = runningMs;
    }
    last_ = now;
    lastTimes_ = times;
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    // Already done: no loop runs.
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more, so success just before the timeout still counts.
    return done();
}

} // namespace bench
