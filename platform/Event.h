// A signalled/not-signalled event: manual reset (stays signalled until
// Reset) or auto reset (one waiter takes the signal and resets it). All events share one lock and one condition, so a
// wait for several events at once is exact and cheap enough for the few
// events this program has.
#pragma once

#include <chrono>
#include <initializer_list>
#include <vector>

namespace platform {

class Event {
public:
    enum class Reset { Manual, Auto };

    explicit Event(Reset mode, bool initiallySignalled = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void ResetEvent();
    bool IsSet() const;

    // Waits until signalled; false when the time-out passed first. An
    // auto-reset event is reset by the wait that took it.
    bool Wait(std::chrono::milliseconds timeout);
    void Wait();

    // Waits until every event is signalled at the same moment, then resets
    // the auto-reset ones among them together; false on time-out, and then no
    // event is changed. An empty list is satisfied at once.
    static bool WaitForAll(const std::vector<Event*>& events, std::chrono::milliseconds timeout);

private:
    const Reset mode_;
    bool signalled_;
};

} // namespace platform
