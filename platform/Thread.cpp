#include "Thread.h"

#include "Log.h"

#include "UiThread.h"

namespace platform {

Thread::~Thread()
{
    if (thread_.joinable()) {
        Terminate();
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

void Thread::Start()
{
    if (started_.exchange(true)) return;
    const bool selfFreeing = freeOnTerminate_;
    std::thread body(&Thread::Run, this);
    // A self-freeing thread may be gone already: detach the local handle and
    // touch no member after the start.
    if (selfFreeing)
        body.detach();
    else
        thread_ = std::move(body);
}

void Thread::WaitFor()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Thread::Synchronize(const std::function<void()>& fn)
{
    UiThread::Run(fn);
}

void Thread::Run()
{
    try {
        Execute();
    } catch (...) {
        fatal_ = std::current_exception();
        if (freeOnTerminate_) {
            const QLoggingCategory& category = logCategory_ ? logCategory_() : log::App();
            qCWarning(category) << "a worker ended by an error:" << log::ExceptionText(fatal_);
        }
    }
    finished_ = true;
    if (onTerminate_) {
        try {
            Synchronize(onTerminate_);
        } catch (...) {
            // An end handler that fails has no caller to report to; the
            // thread ends all the same.
            qCWarning(log::App) << "a thread's end handler failed:" << log::ExceptionText();
        }
    }
    if (freeOnTerminate_) delete this;
}

} // namespace platform
