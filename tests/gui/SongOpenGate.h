// Holds a song player thread inside the back end's opening of chosen song
// files, as a back end that hangs there would, until the test lets it go;
// records every opening and the thread it came from, and every stop or
// letting go of a song's media player with whether the song still loaded.
//
// One gate serves the whole test process (player threads left behind may
// still reach it when a test ends): take it with Installed() and Reset() it
// at the end of each test. An opening on the UI thread is recorded but
// never held, since holding it would freeze the test itself.
#pragma once

#include "platform/MusicThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace guitest {

class SongOpenGate final : public platform::MusicThread::OpenHook {
public:
    static SongOpenGate& Installed();

    struct Opened {
        std::string File;
        std::thread::id Thread;
        bool OnUiThread = false;
        std::chrono::steady_clock::time_point At; // when the opening began
    };

    // Openings of `file` from now on wait until Release(file).
    void Hold(const std::string& file);
    void Release(const std::string& file);
    // True while a player thread waits in the opening of `file`.
    bool Holding(const std::string& file) const;
    // Runs the event loop until a player thread waits in the opening of
    // `file`; false when none came there.
    bool WaitUntilHolding(const std::string& file) const;
    std::vector<Opened> Openings() const;
    struct Stopped {
        std::string File;
        bool Loading = false;
    };
    std::vector<Stopped> Stops() const;
    // Holds nothing and lets every waiting thread go.
    void ReleaseAll();
    // Releases all and forgets the openings and the stops.
    void Reset();

    void Opening(const std::string& file) override;
    void Stopping(const std::string& file, bool loading) override;

private:
    SongOpenGate() = default;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::string> held_;
    std::multiset<std::string> waiting_;
    std::vector<Opened> openings_;
    std::vector<Stopped> stops_;
};

} // namespace guitest
