#include "UiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <exception>
#include <stdexcept>

namespace platform {

namespace {

QObject* gDispatcher = nullptr;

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
    if (!gDispatcher) throw std::logic_error("UiThread::Run before UiThread::Install");
    if (IsCurrent()) {
        fn();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        gDispatcher,
        [&fn, &failure] {
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}

void UiThread::Post(std::function<void()> fn)
{
    if (!gDispatcher) throw std::logic_error("UiThread::Post before UiThread::Install");
    QMetaObject::invokeMethod(gDispatcher, std::move(fn), Qt::QueuedConnection);
}

} // namespace platform
