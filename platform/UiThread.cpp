#include "UiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace platform {

namespace {

QObject* gDispatcher = nullptr;

// Calls waiting for the UI thread. They are handed over under a standard
// mutex, and the caller waits on a standard condition, rather than through
// Qt's blocking queued connection, so that the hand-over is visible to
// ThreadSanitizer as well as to the program.
struct PendingCall {
    std::function<void()> fn;
    std::exception_ptr failure;
    bool done = false;
};

std::mutex gLock;
std::condition_variable gDone;
std::deque<std::shared_ptr<PendingCall>> gQueue;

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
    QMetaObject::invokeMethod(gDispatcher, &RunQueuedCalls, Qt::QueuedConnection);
}

} // namespace

void UiThread::Install()
{
    if (gDispatcher) return;
    auto* app = QCoreApplication::instance();
    if (!app) throw std::logic_error("UiThread::Install needs a QCoreApplication");
    gDispatcher = new QObject(app); // lives as long as the application
    QObject::connect(gDispatcher, &QObject::destroyed, [] { gDispatcher = nullptr; });
}

bool UiThread::IsCurrent()
{
    return gDispatcher && QThread::currentThread() == gDispatcher->thread();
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

} // namespace platform
