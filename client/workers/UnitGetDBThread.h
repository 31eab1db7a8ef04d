// The download and install of one catalogue database.
//
// A `GetDBThread` fetches the packed catalogue from its URL next to the
// database (".td1"), decodes it (".td2"), checks that the result is a
// catalogue (an SQLite database that passes a quick integrity check and holds
// table pic_new), syncs it to the disk, puts it in place of the database in
// one rename, and then has the window build that catalogue's categories
// (`DatabaseReady`, on the UI thread). When the download, the decode, the
// check or the rename fails and an older database exists, the window builds
// them from the older file; each failure leaves one line with its reason in
// the log. A failed download or rename leaves none of the temporary files;
// after a failed decode or check they stay for a look (until the next
// start). The second catalogue comes in five byte ranges fetched at once by
// five `MulThreadGet` workers, each writing its range straight into the one
// ".td1" file at the range's offset. Every transfer is bounded by
// DownloadLimits' catalogue limit.
//
// Both kinds of thread free themselves when their body ends: create them with
// platform::Thread::Create and do not touch them afterwards (a GetDBThread's
// own code keeps its part workers alive until it tells them to stop).
#pragma once

#include "platform/Event.h"
#include "platform/Thread.h"
#include "workers/WorkerWindow.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

// One worker of a five-part download: serves one ranged GET per go signal
// and ends at the first go signal after a stop request.
class MulThreadGet : public platform::Thread {
public:
    MulThreadGet();

    // Stores the part to fetch, then signals GoEvent: the bytes `start` to
    // `end` of the file at `url`, whose whole length is `length` (0: not
    // known), go to their own offsets in the open file `file`, which the
    // caller keeps open until DoneEvent. Call only while the worker waits
    // (before the first part, or after DoneEvent).
    void SetRange(const std::string& url, int file, std::int32_t start, std::int32_t end,
                  std::uint64_t length);
    // Makes the worker end at its next go signal, and gives it that signal.
    // The worker frees itself; do not touch it afterwards.
    void Stop();

    // The last part arrived whole and was written. Read it after DoneEvent.
    std::atomic<bool> Ok{false};
    std::atomic<bool> StopRequested{false};
    platform::Event GoEvent{platform::Event::Reset::Auto};
    platform::Event DoneEvent{platform::Event::Reset::Auto};

protected:
    void Execute() override;

private:
    // Written by SetRange before GoEvent is signalled, read by the worker after
    // its wait ends (the event orders the two), emptied after each part.
    std::int32_t RangeStart = 0;
    std::int32_t RangeEnd = 0;
    std::uint64_t Length = 0;
    std::string Url;
    int File = -1; // not owned
};

class GetDBThread : public platform::Thread {
public:
    static constexpr int PartCount = 5;

    // `localFile` is the full path of the database to install; `multiPart`
    // fetches the packed file in five ranges instead of one GET. `window`
    // builds the catalogue's categories and must outlive the thread.
    GetDBThread(WorkerWindow* window, std::string url, std::string localFile, bool multiPart);

    // Fetches the file in five ranges of one HEAD's reported length at once,
    // each written at its offset into `td1` (created afresh). True when all
    // five arrived whole, with `td1` then naming the file that holds them
    // (another temporary beside it when something that is no file held its
    // name); otherwise the file is removed. The workers are stopped either
    // way.
    bool DownloadInParts(const std::string& url, std::string& td1);

protected:
    void Execute() override;
    // Runs on the UI thread while this thread waits: the window builds the
    // catalogue's categories from LocalFile. Any exception is swallowed.
    virtual void DatabaseReady();

    WorkerWindow* const Window;
    const std::string Url;
    const std::string LocalFile;
    const bool MultiPart;

private:
    // Into `td1`, which then names the file that holds the download.
    bool Download(std::string& td1);
    // Decodes, checks and installs; false, with the database untouched, when
    // the decode, the check or the rename fails.
    bool Install(const std::string& td1);
    void CallDatabaseReady();

    std::array<MulThreadGet*, PartCount> Parts{};
};
