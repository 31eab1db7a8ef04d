#include "workers/SongRecorder.h"

#include "platform/Log.h"
#include "shared/Globals.h"

#include <utility>

SongRecorder::SongRecorder(std::string dbFile, std::string table)
    : dbFile_(std::move(dbFile)), table_(std::move(table))
{
    // Started last: the thread sees every member made.
    writer_ = std::thread(&SongRecorder::Run, this);
}

SongRecorder::~SongRecorder() { Finish(); }

void SongRecorder::Add(Song song)
{
    {
        const std::lock_guard lock(mutex_);
        pending_.push_back(std::move(song));
    }
    changed_.notify_one();
}

void SongRecorder::Flush()
{
    {
        const std::lock_guard lock(mutex_);
        if (pending_.empty()) return;
        flush_ = true;
    }
    changed_.notify_one();
}

void SongRecorder::Finish()
{
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_one();
    if (writer_.joinable()) writer_.join();
}

void SongRecorder::Run()
{
    Clock::time_point lastWrite = Clock::now();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return finishing_ || !pending_.empty(); });
        // Songs that come meanwhile join this batch: one transaction a
        // second at most, however many songs arrive in it.
        changed_.wait_until(lock, lastWrite + BatchInterval, [this] { return finishing_ || flush_; });
        std::vector<Song> batch;
        batch.swap(pending_);
        flush_ = false;
        const bool last = finishing_;
        lock.unlock();
        if (!batch.empty()) {
            Write(batch);
            lastWrite = Clock::now();
        }
        if (last) return;
        lock.lock();
    }
}

void SongRecorder::Write(const std::vector<Song>& songs)
{
    const std::vector<CatalogueUpdate> updates = Catalogue::SongUpdates(table_, songs);
    CatalogueWriter::Outcome outcome;
    {
        // One transaction for the batch: one journal and one set of syncs
        // rather than one per song, so DbLock is held for moments.
        const std::lock_guard lock(DbLock);
        outcome = catalogue_.Write(dbFile_, updates);
    }
    if (!outcome.Committed) {
        qCWarning(platform::log::Db) << songs.size() << "songs not recorded after" << outcome.Attempts
                                       << "tries:" << platform::log::Escaped(outcome.Reason);
        return;
    }
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (!outcome.Refused[i].empty())
            qCWarning(platform::log::Db) << "song of row" << songs[i].Id << "not recorded:"
                                           << platform::log::Escaped(outcome.Refused[i]);
    }
}
