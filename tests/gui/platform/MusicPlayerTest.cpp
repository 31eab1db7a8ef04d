// The song player on the real GStreamer back end, headless, on its player
// thread: playing, the volume scale, files that are missing or are no song,
// requests merged while the back end is busy, and a back end that hangs.
#include "FormFixture.h"
#include "LogCapture.h"
#include "SongMaker.h"
#include "SongOpenGate.h"
#include "TestSupport.h"

#include "platform/MusicPlayer.h"

#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <string>
#include <vector>

using guitest::RunLoopUntil;
using platform::MusicPlayer;

namespace {

class MusicPlayerTest : public ::testing::Test {
protected:
    MusicPlayerTest() : gate(guitest::SongOpenGate::Installed()) {}
    ~MusicPlayerTest() override
    {
        // Threads left behind come back and end, and the back end is at rest
        // before the next test or the end of the process.
        gate.ReleaseAll();
        MusicPlayer::SetAnswerBound(MusicPlayer::AnswerBound);
        EXPECT_TRUE(RunLoopUntil(MusicPlayer::Quiet));
        // Whatever the test did, no song was stopped or let go while it
        // loaded.
        for (const auto& stop : gate.Stops()) EXPECT_FALSE(stop.Loading) << stop.File;
        gate.Reset();
    }

    std::string Song(const std::string& name, double seconds = 2.0)
    {
        const std::string file = dir / name;
        testsupport::MakeSong(file, seconds);
        return file;
    }

    testsupport::TempDir dir;
    guitest::SongOpenGate& gate;
};

TEST_F(MusicPlayerTest, ASongPlaysFromItsStartOffTheUiThread)
{
    const std::string song = Song("tone.mp3");
    auto player = MusicPlayer::Open(song);
    ASSERT_TRUE(player);
    ASSERT_TRUE(RunLoopUntil([&] { return player->Answered(); }));
    EXPECT_FALSE(player->Started()); // opened, not yet played
    player->Play();
    EXPECT_TRUE(RunLoopUntil([&] { return player->Started(); }));
    EXPECT_FALSE(player->Failed());
    const auto openings = gate.Openings();
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].File, song);
    EXPECT_FALSE(openings[0].OnUiThread);
}

TEST_F(MusicPlayerTest, VolumeMapsLinearlyOntoTheOutput)
{
    auto player = MusicPlayer::Open(Song("tone.mp3", 0.5));
    ASSERT_TRUE(player);
    const struct {
        int volume;
        double output;
    } cases[] = {{379, 0.379}, {1000, 1.0}, {0, 0.0}, {1, 0.001}, {1500, 1.0}, {-5, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        player->SetVolume(c.volume);
        ASSERT_TRUE(RunLoopUntil([&] { return player->Answered(); }));
        EXPECT_NEAR(player->OutputVolume(), c.output, 1e-6);
    }
}

TEST_F(MusicPlayerTest, AMissingFileMakesNoPlayer)
{
    testsupport::LogCapture log;
    EXPECT_FALSE(MusicPlayer::Open(dir / "gone.mp3"));
    EXPECT_TRUE(log.Has("mirvex.music", {"gone.mp3", "does not exist"}));
}

TEST_F(MusicPlayerTest, AFileThatIsNoSongEndsQuietly)
{
    testsupport::LogCapture log;
    const std::string fake = dir / "fake.mp3";
    testsupport::WriteFile(fake, std::string(4000, 'x'));
    auto player = MusicPlayer::Open(fake);
    ASSERT_TRUE(player);
    player->Play();
    player->SetVolume(500);
    EXPECT_TRUE(RunLoopUntil([&] { return player->Failed(); }));
    EXPECT_EQ(log.Count("mirvex.music", {"cannot play", "fake.mp3"}), 1u);
    // The next song plays on the same player thread.
    auto next = MusicPlayer::Open(Song("tone.mp3"));
    ASSERT_TRUE(next);
    next->Play();
    EXPECT_TRUE(RunLoopUntil([&] { return next->Started(); }));
    EXPECT_FALSE(next->Failed());
}

// While the back end is busy opening one song, the songs opened and closed
// meanwhile are merged: it opens only the one wanted last, once free.
TEST_F(MusicPlayerTest, SongsChangedWhileTheBackEndIsBusyAreMergedIntoTheLast)
{
    const std::string first = Song("first.mp3");
    const std::string a = Song("a.mp3");
    const std::string b = Song("b.mp3");
    gate.Hold(first);
    auto player = MusicPlayer::Open(first);
    ASSERT_TRUE(player);
    player->Play();
    ASSERT_TRUE(gate.WaitUntilHolding(first));

    for (int round = 0; round < 10; ++round) {
        player.reset(); // a selection without a song
        player = MusicPlayer::Open(round % 2 ? a : b);
        ASSERT_TRUE(player);
        player->Play();
        player->SetVolume(100 + round);
    }
    EXPECT_FALSE(player->Answered());
    gate.Release(first);

    ASSERT_TRUE(RunLoopUntil([&] { return player->Answered() && player->Started(); }));
    EXPECT_NEAR(player->OutputVolume(), 0.109, 1e-6);
    const auto openings = gate.Openings();
    ASSERT_EQ(openings.size(), 2u);
    EXPECT_EQ(openings[0].File, first);
    EXPECT_EQ(openings[1].File, a);
    EXPECT_EQ(openings[1].Thread, openings[0].Thread); // one player thread serves them all
}

// Songs opened in a burst: the back end takes the next song no sooner than
// MinSongTime after it took the last one, and then the one wanted last. (A
// lower bound only: a slow machine can only make the second opening later.)
TEST_F(MusicPlayerTest, TheBackEndTakesANewSongNoSoonerThanMinSongTimeAfterTheLast)
{
    const std::string first = Song("first.mp3");
    const std::vector<std::string> burst{Song("b1.mp3"), Song("b2.mp3"), Song("b3.mp3")};
    const auto before = std::chrono::steady_clock::now();
    auto player = MusicPlayer::Open(first);
    ASSERT_TRUE(player);
    player->Play();
    ASSERT_TRUE(RunLoopUntil([&] { return !gate.Openings().empty(); }));
    for (const std::string& song : burst) {
        player = MusicPlayer::Open(song);
        ASSERT_TRUE(player);
        player->Play();
    }
    ASSERT_TRUE(RunLoopUntil([&] { return player->Answered() && player->Started(); }));

    const auto openings = gate.Openings();
    ASSERT_GE(openings.size(), 2u);
    EXPECT_EQ(openings.front().File, first);
    EXPECT_EQ(openings.back().File, burst.back());
    EXPECT_GE(openings[1].At - before, platform::MusicThread::MinSongTime);
}

// A player thread that does not answer within the bound is left behind with
// one line, and the next song plays on a new one; at most MaxHanging hang at
// once, and one that comes back ends and makes room again.
TEST_F(MusicPlayerTest, AHangingPlayerIsLeftBehindAndTheNextSongPlaysOnANewOne)
{
    testsupport::LogCapture log;
    const std::string first = Song("first.mp3");
    const std::string stuck1 = Song("stuck1.mp3");
    const std::string second = Song("second.mp3");
    const std::string stuck2 = Song("stuck2.mp3");
    const std::string third = Song("third.mp3");
    auto player = MusicPlayer::Open(first);
    ASSERT_TRUE(player);
    ASSERT_TRUE(RunLoopUntil([&] { return player->Answered(); }));

    // Opens `file` on a thread that hangs in the back end until given up.
    const auto hang = [&](const std::string& file, std::size_t lines) {
        gate.Hold(file);
        player = MusicPlayer::Open(file);
        ASSERT_TRUE(player);
        player->Play();
        ASSERT_TRUE(gate.WaitUntilHolding(file));
        MusicPlayer::SetAnswerBound(std::chrono::milliseconds(50));
        ASSERT_TRUE(RunLoopUntil([&] {
            return log.Count("mirvex.music", {"has not answered", "left behind"}) == lines;
        }));
        EXPECT_TRUE(gate.Holding(file));
        EXPECT_FALSE(player->Started());
        MusicPlayer::SetAnswerBound(MusicPlayer::AnswerBound);
    };
    // Opens `file` and waits until it plays.
    const auto plays = [&](const std::string& file) {
        player = MusicPlayer::Open(file);
        ASSERT_TRUE(player);
        player->Play();
        EXPECT_TRUE(RunLoopUntil([&] { return player->Started(); }));
    };

    hang(stuck1, 1);
    EXPECT_EQ(MusicPlayer::Hanging(), 1);
    plays(second);
    const auto openings = gate.Openings();
    ASSERT_EQ(openings.size(), 3u);
    EXPECT_EQ(openings[1].File, stuck1);
    EXPECT_EQ(openings[2].File, second);
    EXPECT_NE(openings[2].Thread, openings[1].Thread);

    hang(stuck2, 2);
    EXPECT_EQ(MusicPlayer::Hanging(), MusicPlayer::MaxHanging);
    EXPECT_FALSE(MusicPlayer::Open(third));
    EXPECT_TRUE(log.Has("mirvex.music", {"no player for", "third.mp3", "still hang"}));

    gate.Release(stuck1);
    ASSERT_TRUE(RunLoopUntil([] { return MusicPlayer::Hanging() == 1; }));
    plays(third);
    EXPECT_EQ(log.Count("mirvex.music", {"has not answered"}), 2u);
}

// A thread left behind in opening a song comes back once let go: the song
// then starts to load. The thread ends only once the song has loaded (or
// failed to): it neither stops nor lets go of the media player while the
// song loads, which the back end may not survive. It stays silent all the
// same.
TEST_F(MusicPlayerTest, AThreadLeftBehindEndsOnlyOnceItsSongHasLoaded)
{
    for (const bool isSong : {true, false}) {
        SCOPED_TRACE(isSong ? "a song" : "a file that is no song");
        const std::string file = dir / (isSong ? "slow.mp3" : "slowfake.mp3");
        if (isSong)
            testsupport::MakeSong(file);
        else
            testsupport::WriteFile(file, std::string(4000, 'x'));
        gate.Hold(file);
        auto player = MusicPlayer::Open(file);
        ASSERT_TRUE(player);
        player->Play();
        ASSERT_TRUE(gate.WaitUntilHolding(file));
        MusicPlayer::SetAnswerBound(std::chrono::milliseconds(50));
        ASSERT_TRUE(RunLoopUntil([] { return MusicPlayer::Hanging() == 1; }));
        MusicPlayer::SetAnswerBound(MusicPlayer::AnswerBound);
        player.reset(); // the window closes it meanwhile

        gate.Release(file);
        ASSERT_TRUE(RunLoopUntil([] { return MusicPlayer::Hanging() == 0; }));
        const auto stops = gate.Stops();
        ASSERT_FALSE(stops.empty()) << "the thread let go of the song before it ended";
        EXPECT_EQ(stops.back().File, file);
        for (const auto& stop : stops) EXPECT_FALSE(stop.Loading) << stop.File;
        gate.Reset();
    }
}

} // namespace
