// The thread that the song player's media back end runs on: its own event
// loop owns the media player and its audio output, and no other thread ever
// calls into them, so the back end can take as long as it likes (or hang)
// without holding up the thread that asks for a song.
//
// The asking thread states what it wants (the Request) and reads what the
// player thread last did (the Report); neither waits for the other. Only the
// latest request counts: the player thread takes it whenever it is free, so
// requests that come faster than the back end takes them are merged. Each
// song gets a media player of its own, made at most once every MinSongTime
// (the old song stops at once); the thread holds none while no song is
// wanted. Every request has a sequence number; the Report's Done is the
// latest one carried out in full.
//
// The thread object lives for the process, or, once abandoned, until its
// thread has come back from the back end and ended; then it emits finished().
#pragma once

#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class QObject;

namespace platform {

class MusicThread final : public QThread {
public:
    // The shortest time between two song changes in the back end: shorter
    // songs are not heard anyway.
    static constexpr std::chrono::milliseconds MinSongTime{250};
    // The normal level of Request::Volume: the output's full volume.
    static constexpr int FullVolume = 1000;

    struct Request {
        std::uint64_t Song = 0; // a number for each opening; 0 for no song
        std::string File;       // the song's file
        bool Play = false;      // play it once, from its start
        int Volume = FullVolume;
    };
    struct Report {
        std::uint64_t Done = 0;       // the latest request carried out in full
        std::uint64_t Song = 0;       // the song the back end holds (0: none)
        bool Started = false;         // it has started to play (it may have ended since)
        double OutputVolume = -1;     // 0.0 to 1.0; -1 before the first request
        std::uint64_t FailedSong = 0; // the latest song the back end could not play
    };

    // Called on the player thread just before the back end opens a song; a
    // test may hold the thread there, as a back end that hangs would.
    class OpenHook {
    public:
        virtual void Opening(const std::string& file) = 0;
        // Called on the player thread just before the back end stops the
        // song `file` or lets go of its media player; `loading`: the song
        // has not finished loading. For tests that watch the back end.
        virtual void Stopping(const std::string& file, bool loading)
        {
            static_cast<void>(file);
            static_cast<void>(loading);
        }

    protected:
        ~OpenHook() = default;
    };
    static void SetOpenHook(OpenHook* hook);

    // Starts the thread.
    MusicThread();

    // Changes the request and returns its sequence number; never waits for
    // the back end.
    std::uint64_t Post(const std::function<void(Request&)>& change);
    Request Requested() const;
    std::uint64_t LastPosted() const;
    Report Reported() const;
    // The asking side has given up on this thread: the next time the thread
    // comes back from the back end, it stops the song, frees the back end and
    // ends; a song still loading then is let go only once it has loaded (or
    // failed to).
    void Abandon();

protected:
    void run() override;

private:
    class BackEnd;
    void Wake();

    mutable std::mutex lock_;
    Request request_;
    std::uint64_t posted_ = 0;
    Report report_;
    bool abandoned_ = false;
    bool wakePending_ = false;
    QObject* backEnd_ = nullptr; // lives on the player thread while it runs
};

} // namespace platform
