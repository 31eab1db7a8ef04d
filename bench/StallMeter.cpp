#include "StallMeter.h"

#include <QEventLoop>

#include <algorithm>

namespace bench {

StallMeter::StallMeter()
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    });
}

void StallMeter::Start()
{
    clock_.start();
    last_ = 0;
    longest_ = 0;
    timer_.start();
}

double StallMeter::TakeLongestMs()
{
    const qint64 now = clock_.nsecsElapsed();
    const qint64 longest = std::max(longest_, now - last_);
    last_ = now;
    longest_ = 0;
    return static_cast<double>(longest) / 1e6;
}

double StallMeter::LongestMs()
{
    const double longest = TakeLongestMs();
    timer_.stop();
    return longest;
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace bench
