/*
 * Tests platform::Thread and platform::UiThread on the Qt UI thread. Worker runs a given function
 * as the thread's body and can report its own deletion through an atomic flag. The tests cover
 * starting only after construction, Synchronize running calls on the UI thread while the worker
 * waits, how exceptions are kept or rethrown, and threads that free themselves when they end. Any
 * test whose worker calls Synchronize pumps the UI event loop with PumpUntil, because the queued
 * call runs only while that loop processes events.
 */
#include "platform/Thread.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "platform/Log.h"
#include "platform/UiThread.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <thread>

using testsupport::PumpUntil;

namespace {

// A worker whose body is given as a function; it records its own deletion.
class Worker : public platform::Thread {
public:
    // deleted may be null. When it is set, it must outlive the Worker, because the destructor
    // writes to it last.
    Worker(std::function<void(Worker&)> body, std::atomic<bool>* deleted = nullptr)
        : body_(std::move(body)), deleted_(deleted), constructedField_(42)
    {
    }
    // Asks the body to stop and waits for it before body_ and the other members are destroyed, so
    // a running body never uses a destroyed object.
    ~Worker() override
    {
        Terminate();
        WaitFor();
        if (deleted_) *deleted_ = true;
    }
    using platform::Thread::Synchronize;
    int constructedField() const { return constructedField_; }

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(Worker&)> body_;
    std::atomic<bool>* deleted_;
    int constructedField_;
};

} // namespace

TEST(Thread, BodyStartsOnlyAfterTheWholeObjectIsBuilt)
{
    std::atomic<int> seen{0};
    // Create builds the whole Worker before starting it, so the body reads 42 and not an unset
    // field.
    auto* w = platform::Thread::Create<Worker>([&](Worker& self) { seen = self.constructedField(); });
    w->WaitFor();
    EXPECT_EQ(seen, 42);
    EXPECT_TRUE(w->Finished());
    delete w;
}

TEST(Thread, SynchronizeRunsOnTheUiThreadWhileTheWorkerWaits)
{
    QThread* ui = QThread::currentThread();
    std::atomic<bool> onUi{false}, afterCall{false};
    int value = 0;
    auto* w = platform::Thread::Create<Worker>([&](Worker&) {
        Worker::Synchronize([&] {
            onUi = QThread::currentThread() == ui;
            value = 7; // plain write: the worker waits, so no race
        });
        afterCall = value == 7;
    });
    // The UI thread must pump events for the worker's Synchronize call to run. Calling WaitFor
    // first would leave that call waiting.
    ASSERT_TRUE(PumpUntil([&] { return w->Finished(); }));
    w->WaitFor();
    EXPECT_TRUE(onUi);
    EXPECT_TRUE(afterCall);
    delete w;
}

TEST(Thread, ExceptionInASynchronisedCallIsRethrownInTheWorker)
{
    std::atomic<bool> caught{false};
    auto* w = platform::Thread::Create<Worker>([&](Worker&) {
        try {
            Worker::Synchronize([] { throw std::runtime_error("from the UI"); });
        } catch (const std::runtime_error& e) {
            caught = std::string(e.what()) == "from the UI";
        }
    });
    ASSERT_TRUE(PumpUntil([&] { return w->Finished(); }));
    w->WaitFor();
    EXPECT_TRUE(caught);
    delete w;
}

TEST(Thread, ExceptionEndingTheBodyIsKept)
{
    auto* w = platform::Thread::Create<Worker>([](Worker&) { throw std::logic_error("body"); });
    w->WaitFor();
    // FatalException holds the exception that ended the body, as an exception_ptr that can be
    // rethrown.
    ASSERT_TRUE(w->FatalException());
    EXPECT_THROW(std::rethrow_exception(w->FatalException()), std::logic_error);
    delete w;
}

TEST(Thread, ASelfFreeingThreadEndedByAnErrorLeavesOneLineInItsArea)
{
    const struct {
        const char* what;
        const QLoggingCategory& (*category)();
        // Each case's fail throws something: a std::exception in two cases, and an int in the
        // third.
        std::function<void()> fail;
        std::string categoryName;
        std::string text;
    } cases[] = {
        {"its area", platform::log::Pictures, [] { throw std::runtime_error("disk gone"); },
         "mirvex.pictures", "disk gone"},
        {"no area given", nullptr, [] { throw std::runtime_error("disk gone"); }, "mirvex.app",
         "disk gone"},
        {"not a std::exception", platform::log::News, [] { throw 42; }, "mirvex.news",
         "not a std::exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        std::atomic<bool> deleted{false};
        // Built with new and not Create, because free-on-terminate, the log category and Start
        // must be set up in this order before the body runs.
        auto* w = new Worker([&](Worker&) { c.fail(); }, &deleted);
        w->SetFreeOnTerminate(true);
        if (c.category) w->SetLogCategory(c.category);
        w->Start();
        // The thread deletes itself, so w is not touched again. The deleted flag is the only sign
        // that it has ended.
        ASSERT_TRUE(PumpUntil([&] { return deleted.load(); }));
        const auto lines = log.Lines();
        // Exactly one log line per failure, in the given category, or in "mirvex.app" when none
        // was set.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].category, c.categoryName);
        EXPECT_NE(lines[0].text.find(c.text), std::string::npos) << lines[0].text;
    }
}

TEST(Thread, SelfFreeingThreadRunsItsEndHandlerOnTheUiThreadThenDeletesItself)
{
    QThread* ui = QThread::currentThread();
    std::atomic<bool> deleted{false}, handlerOnUi{false}, handlerRan{false};
    auto* w = new Worker([](Worker&) {}, &deleted);
    w->SetFreeOnTerminate(true);
    w->SetOnTerminate([&] {
        handlerOnUi = QThread::currentThread() == ui;
        handlerRan = !deleted; // the object still exists while its handler runs
    });
    w->Start();
    ASSERT_TRUE(PumpUntil([&] { return deleted.load(); }));
    EXPECT_TRUE(handlerRan);
    EXPECT_TRUE(handlerOnUi);
}

TEST(Thread, DeletingARunningThreadAsksItToEndAndWaits)
{
    std::atomic<bool> sawTerminate{false};
    auto* w = platform::Thread::Create<Worker>([&](Worker& self) {
        while (!self.Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawTerminate = true;
    });
    // The destructor calls Terminate and then WaitFor, so sawTerminate is set before delete
    // returns.
    delete w;
    EXPECT_TRUE(sawTerminate);
}

TEST(Thread, SynchronisedCallsRunInsideANestedLoopOfAnother)
{
    // The first call waits in a nested event loop (like an animation that is
    // waited for) until the second worker's call has run inside it.
    std::atomic<bool> secondRan{false}, firstSawSecond{false};
    auto* first = platform::Thread::Create<Worker>([&](Worker&) {
        Worker::Synchronize([&] {
            // Pumps a nested event loop inside the first worker's synchronised call, for up to 10
            // seconds.
            firstSawSecond = PumpUntil([&] { return secondRan.load(); }, std::chrono::seconds(10));
        });
    });
    auto* second = platform::Thread::Create<Worker>([&](Worker&) {
        // The delay lets the first call reach its nested loop before the second call is queued.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Worker::Synchronize([&] { secondRan = true; });
    });
    ASSERT_TRUE(PumpUntil([&] { return first->Finished() && second->Finished(); }));
    EXPECT_TRUE(firstSawSecond);
    delete first;
    delete second;
}

TEST(Thread, SynchronizeOnTheUiThreadCallsDirectly)
{
    int calls = 0;
    // Called on the UI thread itself, Synchronize runs the function at once, so calls is already 1
    // when it returns.
    Worker::Synchronize([&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(Thread, WorkRunAsideLeavesTheUiLoopRunningAndCarriesItsExceptionBack)
{
    // The work waits (bounded) for a timer that only the UI thread's event
    // loop can fire while the work runs.
    std::atomic<bool> timerFired{false};
    bool sawTimer = false;
    std::thread::id workThread;
    // The timer is queued before RunAside, so it can fire only if the UI loop keeps running while
    // the work waits.
    QTimer::singleShot(0, [&] { timerFired = true; });
    platform::UiThread::RunAside([&] {
        workThread = std::this_thread::get_id();
        // This bounds the wait at 1000 × 10 ms, about 10 seconds.
        for (int i = 0; i < 1000 && !timerFired; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sawTimer = timerFired;
    });
    EXPECT_TRUE(sawTimer);
    EXPECT_NE(workThread, std::this_thread::get_id());
    // An exception thrown by the work reaches the caller of RunAside.
    EXPECT_THROW(platform::UiThread::RunAside([] { throw std::runtime_error("aside"); }), std::runtime_error);
}
