/*
 * Implements the process-wide open hook. Player threads call Opening and Stopping, and the test
 * thread calls Hold, Release and the readers, all under one mutex. An opening off the UI thread
 * enters waiting_ and sleeps on released_ until its file is no longer held. Release, ReleaseAll
 * and Reset wake every sleeper so each rechecks its own file.
 */
#include "SongOpenGate.h"

#include "FormFixture.h"

#include "platform/UiThread.h"

namespace guitest {

SongOpenGate& SongOpenGate::Installed()
{
    // Never destroyed: a player thread left behind may still call it at exit.
    static SongOpenGate& gate = [] () -> SongOpenGate& {
        auto* g = new SongOpenGate;
        // The function-local static installs the hook once, on the first call, even when several
        // threads call at once.
        platform::MusicThread::SetOpenHook(g);
        return *g;
    }();
    return gate;
}

void SongOpenGate::Hold(const std::string& file)
{
    std::lock_guard lock(mutex_);
    held_.insert(file);
}

void SongOpenGate::Release(const std::string& file)
{
    {
        std::lock_guard lock(mutex_);
        held_.erase(file);
    }
    released_.notify_all();
}

bool SongOpenGate::Holding(const std::string& file) const
{
    std::lock_guard lock(mutex_);
    // This looks at waiting_, not held_: it turns true only once a thread has actually reached
    // Opening, not merely after Hold.
    return waiting_.count(file) > 0;
}

bool SongOpenGate::WaitUntilHolding(const std::string& file) const
{
    return RunLoopUntil([&] { return Holding(file); });
}

std::vector<SongOpenGate::Opened> SongOpenGate::Openings() const
{
    std::lock_guard lock(mutex_);
    return openings_;
}

std::vector<SongOpenGate::Stopped> SongOpenGate::Stops() const
{
    std::lock_guard lock(mutex_);
    return stops_;
}

void SongOpenGate::ReleaseAll()
{
    {
        std::lock_guard lock(mutex_);
        held_.clear();
    }
    released_.notify_all();
}

void SongOpenGate::Reset()
{
    // ReleaseAll takes and drops the lock itself, so it must run before the lock here is taken,
    // since std::mutex cannot be locked twice by one thread.
    ReleaseAll();
    std::lock_guard lock(mutex_);
    openings_.clear();
    stops_.clear();
}

void SongOpenGate::Opening(const std::string& file)
{
    const bool onUiThread = platform::UiThread::IsCurrent();
    std::unique_lock lock(mutex_);
    openings_.push_back({file, std::this_thread::get_id(), onUiThread, std::chrono::steady_clock::now()});
    if (onUiThread) return;
    // waiting_ is a multiset and the iterator is kept, so two threads opening the same file each
    // remove only their own entry.
    const auto waiting = waiting_.insert(file);
    // The predicate is rechecked on every wake, so a release of another file, or this file held
    // again before the thread wakes, leaves it waiting.
    released_.wait(lock, [&] { return held_.count(file) == 0; });
    waiting_.erase(waiting);
}

void SongOpenGate::Stopping(const std::string& file, bool loading)
{
    std::lock_guard lock(mutex_);
    stops_.push_back({file, loading});
}

} // namespace guitest
