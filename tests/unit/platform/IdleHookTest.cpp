#include "platform/IdleHook.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

using testsupport::PumpUntil;

namespace {

// Runs the real event loop for `ms` milliseconds.
void RunLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TEST(IdleHook, RunsOnceWhenTheQueueEmptiesAndNeverSpins)
{
    int calls = 0;
    platform::IdleHook hook([&] { ++calls; });
    RunLoopFor(300);
    // The loop woke only for its own quit timer: a handful of idles, not a
    // busy loop of thousands.
    EXPECT_GE(calls, 1);
    EXPECT_LE(calls, 5);
}

TEST(IdleHook, RunsAgainAfterEachBatchOfWork)
{
    int calls = 0;
    platform::IdleHook hook([&] { ++calls; });
    RunLoopFor(50);
    const int before = calls;
    QEventLoop loop;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 5) loop.quit();
    });
    timer.start(30);
    loop.exec();
    EXPECT_GE(calls - before, 4); // one idle after (nearly) every tick
}

TEST(IdleHook, HandlerIsNotReenteredFromItsOwnNestedLoop)
{
    int depth = 0, maxDepth = 0, calls = 0;
    platform::IdleHook hook([&] {
        ++calls;
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (calls == 1) RunLoopFor(100); // like an "animate and wait"
        --depth;
    });
    RunLoopFor(300);
    EXPECT_GE(calls, 2);
    EXPECT_EQ(maxDepth, 1);
}
