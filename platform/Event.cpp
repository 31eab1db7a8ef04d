#include "Event.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

// One lock and one condition for all events. Detached workers may still set
// or wait for events while the process exits, so both are never destroyed.
std::mutex& Lock()
{
    static auto& m = *new std::mutex;
    return m;
}

std::condition_variable& Changed()
{
    static auto& cv = *new std::condition_variable;
    return cv;
}

constexpr auto Forever = std::chrono::milliseconds::max();

} // namespace

Event::Event(Reset mode, bool initiallySignalled)
    : mode_(mode), signalled_(initiallySignalled)
{
}

void Event::Set()
{
    {
        std::lock_guard lock(Lock());
        signalled_ = true;
    }
    Changed().notify_all();
}

void Event::ResetEvent()
{
    std::lock_guard lock(Lock());
    signalled_ = false;
}

bool Event::IsSet() const
{
    std::lock_guard lock(Lock());
    return signalled_;
}

bool Event::Wait(std::chrono::milliseconds timeout)
{
    return WaitForAll({this}, timeout);
}

void Event::Wait()
{
    WaitForAll({this}, Forever);
}

bool Event::WaitForAll(const std::vector<Event*>& events, std::chrono::milliseconds timeout)
{
    if (timeout > std::chrono::hours(24 * 365)) timeout = Forever; // no overflow below
    std::unique_lock lock(Lock());
    const auto allSet = [&] {
        return std::all_of(events.begin(), events.end(), [](const Event* e) { return e->signalled_; });
    };
    if (timeout == Forever) {
        Changed().wait(lock, allSet);
    } else if (!Changed().wait_until(lock, std::chrono::steady_clock::now() + timeout, allSet)) {
        return false;
    }
    for (Event* e : events)
        if (e->mode_ == Reset::Auto) e->signalled_ = false;
    return true;
}

} // namespace platform
