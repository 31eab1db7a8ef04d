/*
 * Runs each watched call on the caller's thread while a watching thread, started by the
 * constructor, sleeps on the shared condition variable. Run records the call's name and bumps the
 * count under the mutex before the call, and clears the name after it. The watcher ends the
 * process when one call keeps the name set past the bound. The destructor sets ending_ and joins
 * the watcher, so the object must outlive every Run.
 */
#include "ReturnWatch.h"

#include <cstdio>
#include <cstdlib>

namespace guitest {

// watcher_ is declared last, so the thread starts only once the mutex, the condition and the
// counters exist.
ReturnWatch::ReturnWatch(std::chrono::milliseconds bound) : bound_(bound), watcher_([this] { Watch(); }) {}

ReturnWatch::~ReturnWatch()
{
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    watcher_.join();
}

void ReturnWatch::Run(const std::string& name, const std::function<void()>& call)
{
    {
        std::lock_guard lock(mutex_);
        running_ = name.empty() ? "a call" : name;
        ++calls_;
    }
    changed_.notify_all();
    call();
    {
        std::lock_guard lock(mutex_);
        running_.clear();
    }
    changed_.notify_all();
}

void ReturnWatch::Watch()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return ending_ || !running_.empty(); });
        if (ending_) return;
        // Remembering calls_ means a new call that starts before the watcher sees the old one end
        // restarts the bound rather than inheriting the old call's time.
        const unsigned long call = calls_;
        if (changed_.wait_for(lock, bound_, [&] { return ending_ || running_.empty() || calls_ != call; }))
            continue;
        // The calling thread is stuck: no assertion of its could report it.
        std::fprintf(stderr, "FAILED: %s did not return within %lld ms\n", running_.c_str(),
                     static_cast<long long>(bound_.count()));
        std::fflush(nullptr);
        // _Exit skips destructors and exit handlers, so a stuck test thread cannot hold up the
        // exit; the flush before it gets the line out first.
        std::_Exit(EXIT_FAILURE);
    }
}

} // namespace guitest
