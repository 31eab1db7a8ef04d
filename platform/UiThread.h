// The UI thread's side of the workers' synchronised calls.
//
// `UiThread::Install()` is called once on the UI thread after the
// QCoreApplication exists. From then on `UiThread::Run(fn)` from any thread
// runs `fn` on the UI thread while the caller waits; an exception that `fn`
// throws is carried back and rethrown in the caller. Called on the UI thread
// itself, `Run` calls `fn` directly.
//
// The call is handed over under a standard mutex and the UI thread is woken
// through an event counter that its event loop watches, so the call runs
// wherever the UI thread processes events: in the main loop and in nested
// loops (dialogs, "animate and wait"), also inside another synchronised call. After the UI event loop has ended for good, nothing delivers
// these calls any more; a worker that calls `Run` then waits until the
// process ends, which is what the program expects of its workers at exit.
#pragma once

#include <functional>

namespace platform {

class UiThread {
public:
    static void Install();
    static bool IsCurrent();
    static void Run(const std::function<void()>& fn);
    // Queues `fn` to run on the UI thread later, without waiting.
    static void Post(std::function<void()> fn);
    // Runs `fn` on a thread of its own while the calling (UI) thread keeps
    // running its event loop, and returns once `fn` has returned: handlers,
    // timers and synchronised calls may run meanwhile, nested, as in the
    // animations' waits. An exception that `fn` throws is rethrown here.
    static void RunAside(const std::function<void()>& fn);
};

} // namespace platform
