// A worker thread with a body `Execute`, a `Terminated` request flag,
// synchronised calls to the UI thread, an end handler that runs on the UI
// thread, and threads that free themselves when their body ends.
//
// A thread object is created with `Thread::Create<T>(args...)`, which
// constructs the whole object first and only then starts the body, so the
// body always sees a fully constructed object (subclass fields included).
// A thread created with `new` alone stays suspended until `Start`.
#pragma once

#include <QLoggingCategory>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace platform {

class Thread {
public:
    // A thread that still runs is asked to end and joined. By then the
    // subclass part is gone, so a subclass whose body may still run when it
    // is deleted calls Terminate() and WaitFor() in its own destructor.
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Constructs T, then starts its body.
    template <class T, class... Args>
    static T* Create(Args&&... args)
    {
        auto* thread = new T(std::forward<Args>(args)...);
        thread->Start();
        return thread;
    }

    void Start(); // starts the body once; later calls do nothing
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    bool Finished() const { return finished_; }
    // Waits for the body to end. Not for threads that free themselves.
    void WaitFor();

    // Set before Start: the object deletes itself after its body and its end
    // handler have run; the owner must not touch it after Start.
    void SetFreeOnTerminate(bool v) { freeOnTerminate_ = v; }
    // Runs on the UI thread (through Synchronize) after the body has ended.
    void SetOnTerminate(std::function<void()> handler) { onTerminate_ = std::move(handler); }
    // The exception that ended the body, if one did. A thread that frees
    // itself has nobody to read it: it leaves one line with the exception's
    // text in its log category instead, and the process goes on.
    std::exception_ptr FatalException() const { return fatal_; }
    // Set before Start: the category of the thread's area (a function of
    // platform/Log.h, such as log::News); mirvex.app when none is set.
    void SetLogCategory(const QLoggingCategory& (*category)()) { logCategory_ = category; }

    // Runs `fn` on the UI thread while the calling thread waits; an exception
    // thrown by `fn` is rethrown here.
    static void Synchronize(const std::function<void()>& fn);

protected:
    Thread() = default;
    virtual void Execute() = 0;

private:
    void Run();

    std::thread thread_;
    std::atomic<bool> started_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    bool freeOnTerminate_ = false;
    std::function<void()> onTerminate_;
    std::exception_ptr fatal_;
    const QLoggingCategory& (*logCategory_)() = nullptr;
};

} // namespace platform
