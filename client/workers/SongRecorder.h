// Records where a song worker put its songs (column LMP3) while the worker
// goes on downloading, so that a song is playable soon after it arrived
// however long the next download takes (a server that accepts and never
// answers holds a transfer until the stall time-out).
//
// The songs handed to Add are written in batches on a thread of the
// recorder's own: a batch waits until at least BatchInterval has passed
// since the last write (or since the recorder was made), unless Flush asks
// for it at once, and Finish writes what is left. Each batch is one
// transaction through CatalogueWriter, with DbLock held for that write only.
// A batch that is given up after the writer's retries leaves one line with
// its size and reason, and a row that the catalogue refuses one line of its
// own; those songs are not tried again in this pass.
//
// The recorder's catalogue connection is used by its thread alone.
#pragma once

#include "store/Catalogue.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SongRecorder {
public:
    using Song = Catalogue::RowFile;

    // The least time between two writes of one pass: songs that arrive
    // quickly, or that were in the cache already, go in together.
    static constexpr std::chrono::milliseconds BatchInterval{1000};

    // Starts the recorder's thread for the rows of `table` in the catalogue
    // `dbFile`.
    SongRecorder(std::string dbFile, std::string table);
    // Finish.
    ~SongRecorder();
    SongRecorder(const SongRecorder&) = delete;
    SongRecorder& operator=(const SongRecorder&) = delete;

    // Queues `song` for the next batch. Not after Finish.
    void Add(Song song);
    // Has what is queued now written as a batch without waiting for the
    // interval; returns without waiting for the write. Nothing queued:
    // nothing happens.
    void Flush();
    // Writes what is queued, whatever the time since the last write, and
    // returns once it is written (or given up) and the thread has ended.
    // Later calls do nothing.
    void Finish();

private:
    using Clock = std::chrono::steady_clock;

    void Run();
    void Write(const std::vector<Song>& songs);

    const std::string dbFile_;
    const std::string table_;
    Catalogue catalogue_; // the recorder's thread's alone

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Song> pending_; // under mutex_
    bool flush_ = false;        // under mutex_
    bool finishing_ = false;    // under mutex_
    std::thread writer_;
};
