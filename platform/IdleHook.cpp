#include "IdleHook.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

namespace platform {

IdleHook::IdleHook(std::function<void()> handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler))
{
    QCoreApplication::instance()->installEventFilter(this);
    auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &IdleHook::AboutToBlock);
}

IdleHook::~IdleHook()
{
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool IdleHook::eventFilter(QObject* watched, QEvent* event)
{
    // Our own queued run arrives as a MetaCall on this object; every other
    // event counts as work done since the last idle.
    if (!(watched == this && event->type() == QEvent::MetaCall)) dirty_ = true;
    return QObject::eventFilter(watched, event);
}

void IdleHook::AboutToBlock()
{
    if (!dirty_ || queued_ || running_) return;
    dirty_ = false;
    queued_ = true;
    // Deferred by one queued call: the handler runs from the event loop, not
    // from inside the dispatcher's wait preparation.
    QMetaObject::invokeMethod(this, &IdleHook::RunHandler, Qt::QueuedConnection);
}

void IdleHook::RunHandler()
{
    queued_ = false;
    if (running_) return;
    running_ = true;
    try {
        handler_();
    } catch (...) {
        running_ = false;
        throw;
    }
    running_ = false;
}

} // namespace platform
