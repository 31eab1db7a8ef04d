// The song player on the real GStreamer back end, headless: playing, the
// volume scale, files that are missing or are no song.
#include "FormFixture.h"
#include "LogCapture.h"
#include "SongMaker.h"
#include "TestSupport.h"

#include "platform/MusicPlayer.h"

#include <gtest/gtest.h>

using guitest::RunLoopUntil;
using platform::MusicPlayer;

namespace {

class MusicPlayerTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
};

TEST_F(MusicPlayerTest, ASongPlaysFromItsStart)
{
    const std::string song = dir / "tone.mp3";
    testsupport::MakeSong(song);
    auto player = MusicPlayer::Open(song);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->Position(), 0);
    player->Play();
    EXPECT_TRUE(RunLoopUntil([&] { return player->IsPlaying() && player->Position() > 0; }));
    EXPECT_FALSE(player->Failed());
}

TEST_F(MusicPlayerTest, VolumeMapsLinearlyOntoTheOutput)
{
    const std::string song = dir / "tone.mp3";
    testsupport::MakeSong(song, 0.5);
    auto player = MusicPlayer::Open(song);
    ASSERT_TRUE(player);
    const struct {
        int volume;
        double output;
    } cases[] = {{379, 0.379}, {1000, 1.0}, {0, 0.0}, {1, 0.001}, {1500, 1.0}, {-5, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        player->SetVolume(c.volume);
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
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_TRUE(log.Has("mirvex.music", {"cannot play", "fake.mp3"}));
    player.reset();
}

} // namespace
