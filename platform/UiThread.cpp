#include "UiThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <sys/eventfd.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>

namespace platform {

namespace {

// A QSocketNotifier on gWakeFd, owned by the application. Workers read both
// values while the UI thread may install or drop the dispatcher.
std::atomic<QObject*> gDispatcher{nullptr};
std::atomic<int> gWakeFd{-1};

// Calls waiting for the UI thread. They are handed over under a standard
// mutex, and the caller waits on a standard condition, rather than through
// Qt's blocking queued connection, so that the hand-over is visible to
// ThreadSanitizer as well as to the program.
struct PendingCall {
    std::function<void()> fn;
    std::exception_ptr failure;
    bool done = false;
};

// Never destroyed: detached workers may still hand over calls while the
// process exits.
std::mutex& gLock = *new std::mutex;
std::condition_variable& gDone = *new std::condition_variable;
std::deque<std::shared_ptr<PendingCall>>& gQueue = *new std::deque<std::shared_ptr<PendingCall>>;

void RunQueuedCalls()
{
    for (;;) {
        std::shared_ptr<PendingCall> call;
        {
            std::lock_guard lock(gLock);
            if (gQueue.empty()) return;
            call = std::move(gQueue.front());
            gQueue.pop_front();
        }
        try {
            call->fn();
        } catch (...) {
            call->failure = std::current_exception();
        }
        {
            // Drop this thread's reference before the caller wakes, so the
            // call and any exception it carries are freed by the caller.
            std::lock_guard lock(gLock);
            call->done = true;
            call.reset();
        }
        gDone.notify_all();
    }
}

void Enqueue(std::shared_ptr<PendingCall> call)
{
    if (!gDispatcher) throw std::logic_error("UiThread used before UiThread::Install");
    {
        std::lock_guard lock(gLock);
        gQueue.push_back(std::move(call));
    }
    // Wake the UI thread through the event counter: a write the kernel orders
    // before the UI thread's read, with nothing allocated on this thread for
    // the UI thread to free.
    const std::uint64_t one = 1;
    while (::write(gWakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

} // namespace

void UiThread::Install()
{
    if (gDispatcher) return;
    auto* app = QCoreApplication::instance();
    if (!app) throw std::logic_error("UiThread::Install needs a QCoreApplication");
    if (gWakeFd < 0) gWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (gWakeFd < 0) throw std::runtime_error("UiThread::Install: no event counter");
    auto* notifier = new QSocketNotifier(gWakeFd.load(), QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        std::uint64_t count = 0;
        while (::read(gWakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
        RunQueuedCalls();
    });
    QObject::connect(notifier, &QObject::destroyed, [] { gDispatcher = nullptr; });
    gDispatcher = notifier;
}

bool UiThread::IsCurrent()
{
    QObject* dispatcher = gDispatcher.load();
    return dispatcher && QThread::currentThread() == dispatcher->thread();
}

void UiThread::Run(const std::function<void()>& fn)
{
    if (IsCurrent()) {
        fn();
        return;
    }
    auto call = std::make_shared<PendingCall>();
    call->fn = fn;
    Enqueue(call);
    std::unique_lock lock(gLock);
    gDone.wait(lock, [&] { return call->done; });
    if (call->failure) std::rethrow_exception(call->failure);
}

void UiThread::Post(std::function<void()> fn)
{
    auto call = std::make_shared<PendingCall>();
    call->fn = std::move(fn);
    Enqueue(std::move(call));
}

void UiThread::RunAside(const std::function<void()>& fn)
{
    std::exception_ptr failure;
    QEventLoop loop;
    // The loop may be gone when the call runs, if the application ended it
    // early: the pointer notices.
    const QPointer<QEventLoop> waiting(&loop);
    std::thread worker([&fn, &failure, waiting] {
        try {
            fn();
        } catch (...) {
            failure = std::current_exception();
        }
        // Handed over like a synchronised call, so the loop ends once it
        // runs (also when `fn` was quicker), and what `fn` wrote is seen by
        // the waiting thread through a hand-over the sanitizers see too.
        Post([waiting] {
            if (waiting) waiting->quit();
        });
    });
    loop.exec();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace platform
