// The background song player: one song file, played once from its start on
// the default audio output, with nothing shown. Built on Qt Multimedia; the
// program and its tests run it on the GStreamer back end.
//
// A MusicPlayer is the UI thread's handle on one song. The media back end
// runs on a player thread of its own (MusicThread), which serves the songs
// one after another: opening a song, Play, SetVolume and destroying the
// handle (which stops the song at once) only hand the request over; none of
// them waits for the back end. A new song takes the place of the one before
// it; songs changed faster than the back end takes them are merged.
//
// A player thread that has not carried out a request within the answer
// bound (its back end hangs) is left behind: one line in the music log, its
// song stays silent, and the next song opens on a new thread. A thread left
// behind that comes back frees its back end and ends once the song it holds
// has loaded (or failed to): a loading song is never stopped. While
// MaxHanging of them still hang, no song opens (one line each time). A file
// that the back end cannot decode ends quietly: one line in the music log,
// and that song stays silent.
//
// Used on the UI thread only.
#pragma once

#include "MusicThread.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class MusicPlayer {
public:
    // The normal level of SetVolume: the output's full volume.
    static constexpr int FullVolume = MusicThread::FullVolume;
    // How long a player thread may take to carry out a request.
    static constexpr std::chrono::milliseconds AnswerBound{5000};
    // Player threads left behind that may hang at once.
    static constexpr int MaxHanging = 2;

    // A player on the song file `file`, not playing yet; nullptr when the file
    // does not exist or no player thread can be had (a line in the music log
    // says so).
    static std::unique_ptr<MusicPlayer> Open(const std::string& file);
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // Plays the song once, from its start.
    void Play();
    // The volume on the scale 0 to FullVolume, mapped linearly onto the
    // output; values outside the scale are taken as its nearer end. Takes
    // effect at once, also while the song plays.
    void SetVolume(int volume);

    // What the player thread has reported of this song.
    // True once it has carried out every request made through this handle.
    bool Answered() const;
    // The output's volume, 0.0 to 1.0.
    double OutputVolume() const;
    // True once the song has started to play (it may have ended since).
    bool Started() const;
    // True once the back end has reported that it cannot play the file.
    bool Failed() const;

    // The player threads left behind that still hang.
    static int Hanging();
    // True when every request has been carried out, no song is held and no
    // thread hangs: the back end is at rest. A test process waits for it
    // before it ends, so that the back end is not busy while the media
    // libraries' own objects are torn down at exit.
    static bool Quiet();
    // For tests: the answer bound from now on (AnswerBound unless set); a
    // request already watched gets it counted from now.
    static void SetAnswerBound(std::chrono::milliseconds bound);

private:
    MusicPlayer(std::shared_ptr<MusicThread> thread, std::uint64_t song);
    void Post(const std::function<void(MusicThread::Request&)>& change);

    std::shared_ptr<MusicThread> thread_;
    std::uint64_t song_;
    std::uint64_t posted_ = 0;
};

} // namespace platform
