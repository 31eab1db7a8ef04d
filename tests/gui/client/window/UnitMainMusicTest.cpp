// The window's music: the idle handler's player step, the volume track bar,
// the mute switch and the volume panel, with the real player on GStreamer,
// and a window that never waits for the player's back end.
#include "CatalogueBuilder.h"
#include "FormFixture.h"
#include "ReturnWatch.h"
#include "SongMaker.h"
#include "SongOpenGate.h"
#include "ViewerFixture.h"
#include "shared/Globals.h"

#include "platform/MusicPlayer.h"
#include "platform/Thread.h"
#include "platform/vg/Button.h"
#include "platform/vg/FramedVertScrollBox.h"
#include "platform/vg/HudPanel.h"
#include "platform/vg/HudWindow.h"
#include "platform/vg/Image.h"
#include "platform/vg/Panel.h"
#include "platform/vg/Path.h"
#include "platform/vg/TrackBar.h"
#include "platform/vg/Visual.h"

#include <QTest>

#include <atomic>
#include <functional>
#include <filesystem>
#include <thread>

using guitest::RunLoopUntil;

namespace {

class MusicTest : public guitest::FormTest {
protected:
    MusicTest()
        : song(app / "mirvexcache/song.mp3"), gate(guitest::SongOpenGate::Installed()),
          oldCacheFolder_(CacheFolder)
    {
        dataDrive = app.path(); // the cache folder: <app>/mirvexcache/
        std::filesystem::create_directories(app / "mirvexcache");
        testsupport::MakeSong(song);
    }
    ~MusicTest() override
    {
        // The back end at rest before the next test or the end of the process.
        gate.Reset();
        EXPECT_TRUE(RunLoopUntil(platform::MusicPlayer::Quiet));
        CacheFolder = oldCacheFolder_;
    }

    // A shown window past its first idle.
    std::unique_ptr<TFormMain> StartedForm()
    {
        auto f = MakeForm();
        f->show();
        f->ApplicationEvents1Idle();
        EXPECT_TRUE(f->StartedUp());
        return f;
    }

    // How often the back end was asked to open `file`.
    std::size_t Openings(const std::string& file) const
    {
        std::size_t n = 0;
        for (const auto& o : gate.Openings()) n += o.File == file;
        return n;
    }

    std::string song;
    guitest::SongOpenGate& gate;

private:
    std::string oldCacheFolder_;
};

TEST_F(MusicTest, TheIdleStepMakesThePlayerOnlyWhenTheSongChangedAndTheSoundIsOn)
{
    struct Case {
        const char* name;
        bool firstIdle, quitting, muted, changed, hasMusic;
        const char* file; // the song's path in the program folder
        enum { Kept, New, None } player;
        bool changedAfter;
    };
    // The song that plays is another file than the previous song's.
    const std::string next = app / "mirvexcache/next.mp3";
    testsupport::MakeSong(next, 2.0, 660);
    const Case cases[] = {
        {"plays", false, false, false, true, true, "mirvexcache/next.mp3", Case::New, false},
        {"unchanged", false, false, false, false, true, "mirvexcache/song.mp3", Case::Kept, false},
        {"muted", false, false, true, true, true, "mirvexcache/song.mp3", Case::Kept, true},
        {"first idle", true, false, false, true, true, "mirvexcache/song.mp3", Case::Kept, true},
        {"quitting", false, true, false, true, true, "mirvexcache/song.mp3", Case::Kept, true},
        {"no song known", false, false, false, true, false, "mirvexcache/song.mp3", Case::None, false},
        {"file gone", false, false, false, true, true, "mirvexcache/gone.mp3", Case::None, false},
        {"outside the cache folder", false, false, false, true, true, "song.mp3", Case::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy_file(song, app / "song.mp3",
                                   std::filesystem::copy_options::overwrite_existing);
        auto f = MakeForm();
        f->show();
        ASSERT_EQ(CacheFolder, app / "mirvexcache/");
        if (!c.firstIdle) f->ApplicationEvents1Idle();
        f->TrackBarMusic->SetValue(37.9);
        f->MusicWnd = platform::MusicPlayer::Open(song); // the previous song's player
        const platform::MusicPlayer* old = f->MusicWnd.get();
        f->Muted = c.muted;
        f->MusicChanged = c.changed;
        f->HasMusic = c.hasMusic;
        f->MusicFile = app / c.file;
        f->QuitRequested = c.quitting;

        f->ApplicationEvents1Idle();

        EXPECT_EQ(f->MusicChanged, c.changedAfter);
        switch (c.player) {
        case Case::Kept:
            EXPECT_EQ(f->MusicWnd.get(), old);
            break;
        case Case::None:
            EXPECT_FALSE(f->MusicWnd);
            break;
        case Case::New:
            // The old one was closed (its address may come again) and a
            // player made on the new song, which the back end opened.
            ASSERT_TRUE(f->MusicWnd);
            EXPECT_TRUE(RunLoopUntil([&] { return f->MusicWnd->Answered() && f->MusicWnd->Started(); }));
            EXPECT_EQ(Openings(next), 1u);
            EXPECT_NEAR(f->MusicWnd->OutputVolume(), 0.379, 1e-6);
            break;
        }
    }
}

// A cache folder stored without its closing separator: its songs lie beside
// it, named after it, and play; a file merely beside it does not.
TEST_F(MusicTest, ASongBesideACacheFolderWithoutItsClosingSeparatorPlays)
{
    WriteSettings("[PATH]\nPIC=" + app / "mirvexcache" + "\n");
    std::filesystem::copy_file(song, app / "mirvexcachendata1a.mp3");
    std::filesystem::copy_file(song, app / "ndata1a.mp3");
    auto f = StartedForm();
    ASSERT_EQ(CacheFolder, app / "mirvexcache");
    for (const auto& [file, plays] : {std::pair{app / "mirvexcachendata1a.mp3", true},
                                      std::pair{app / "ndata1a.mp3", false}}) {
        SCOPED_TRACE(file);
        f->ShowMusic(true, file);
        f->ApplicationEvents1Idle();
        EXPECT_EQ(static_cast<bool>(f->MusicWnd), plays);
    }
}

TEST_F(MusicTest, TheVolumeFollowsTheTrackBarWhileAPlayerRuns)
{
    auto f = StartedForm();
    f->TrackBarMusic->SetValue(55); // no player: nothing to tell
    EXPECT_FALSE(f->MusicWnd);

    f->ShowMusic(true, song);
    f->ApplicationEvents1Idle();
    ASSERT_TRUE(f->MusicWnd);
    ASSERT_TRUE(RunLoopUntil([&] { return f->MusicWnd->Answered(); }));
    EXPECT_NEAR(f->MusicWnd->OutputVolume(), 0.55, 1e-6);
    const struct {
        double value;
        double output;
    } cases[] = {{37.9, 0.379}, {100, 1.0}, {0.05, 0.0}, {12.34, 0.123}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        f->TrackBarMusic->SetValue(c.value);
        ASSERT_TRUE(RunLoopUntil([&] { return f->MusicWnd->Answered(); }));
        EXPECT_NEAR(f->MusicWnd->OutputVolume(), c.output, 1e-6);
    }
}

TEST_F(MusicTest, MutingStopsAtOnceAndUnmutingStartsTheSongAgain)
{
    auto f = StartedForm();
    f->TrackBarMusic->SetValue(42);
    f->ShowMusic(true, song);
    ASSERT_TRUE(RunLoopUntil([&] { return f->MusicWnd && f->MusicWnd->Started(); }));

    guitest::Click(f->PathSound, Qt::LeftButton, QPoint(3, 3));
    EXPECT_TRUE(f->Muted);
    EXPECT_FALSE(f->MusicWnd);
    EXPECT_EQ(f->PathSound->FillColor(), vg::ColorFromText(TFormMain::SoundOffColour));
    f->ShowMusic(true, song); // a new selection while muted starts nothing
    f->ApplicationEvents1Idle();
    EXPECT_FALSE(f->MusicWnd);

    guitest::Click(f->PathSound, Qt::LeftButton, QPoint(3, 3));
    EXPECT_FALSE(f->Muted);
    EXPECT_EQ(f->PathSound->FillColor(), vg::ColorFromText(TFormMain::SoundOnColour));
    EXPECT_TRUE(f->MusicChanged);
    f->ApplicationEvents1Idle();
    ASSERT_TRUE(f->MusicWnd);
    // The back end opens the song anew, from its start.
    EXPECT_TRUE(RunLoopUntil([&] { return f->MusicWnd && f->MusicWnd->Started(); }));
    EXPECT_EQ(Openings(song), 2u);
    EXPECT_NEAR(f->MusicWnd->OutputVolume(), 0.42, 1e-6);
}

// The three song categories and one without a song, chosen three times in a
// row through the scheduler's synchronised calls, then a song, the mute
// switch and the music icon: all while the player's back end hangs in
// opening the first song. The window takes every one of them; once the back
// end is free it opens only the song wanted last.
TEST_F(MusicTest, TheWindowAnswersWhileThePlayersBackEndHangsInOpeningASong)
{
    const std::string songs[] = {app / "mirvexcache/shanshui.mp3", app / "mirvexcache/yejing.mp3",
                                 app / "mirvexcache/mao.mp3"};
    for (const std::string& s : songs) std::filesystem::copy_file(song, s);
    auto f = StartedForm();
    f->TrackBarMusic->SetValue(42);
    gate.Hold(songs[0]);
    f->ShowMusic(true, songs[0]);
    f->ApplicationEvents1Idle();
    ASSERT_TRUE(gate.WaitUntilHolding(songs[0]));

    std::atomic<bool> switched{false};
    std::thread scheduler([&] {
        for (int round = 0; round < 3; ++round) {
            for (const std::string& s : songs)
                platform::Thread::Synchronize([&] { f->ShowMusic(true, s); });
            platform::Thread::Synchronize([&] { f->ShowMusic(false, songs[2]); });
        }
        switched = true;
    });
    EXPECT_TRUE(RunLoopUntil([&] { return switched && !f->MusicChanged; }));
    scheduler.join();
    EXPECT_FALSE(f->MusicWnd);

    f->ShowMusic(true, songs[1]);
    f->ApplicationEvents1Idle();
    ASSERT_TRUE(f->MusicWnd);
    guitest::Click(f->PathSound, Qt::LeftButton, QPoint(3, 3));
    EXPECT_TRUE(f->Muted);
    EXPECT_FALSE(f->MusicWnd);
    guitest::Click(f->PathSound, Qt::LeftButton, QPoint(3, 3));
    f->ApplicationEvents1Idle();
    ASSERT_TRUE(f->MusicWnd);
    guitest::Click(f->ImageMusic, Qt::LeftButton, QPoint(5, 5));
    EXPECT_TRUE(f->PanelMusic->isVisible());
    EXPECT_TRUE(gate.Holding(songs[0])); // still hanging all the while

    gate.Release(songs[0]);
    EXPECT_TRUE(RunLoopUntil([&] { return f->MusicWnd->Answered() && f->MusicWnd->Started(); }));
    EXPECT_NEAR(f->MusicWnd->OutputVolume(), 0.42, 1e-6);
    std::vector<std::string> opened;
    for (const auto& o : gate.Openings()) {
        opened.push_back(o.File);
        EXPECT_FALSE(o.OnUiThread);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{songs[0], songs[1]}));
}

// The song handed over for 夜景 is 夜景's: once the user has chosen 街道 it
// does not start, neither at an idle that had not yet taken it nor when the
// sound is switched on before 街道's own song is known; 街道's song then
// plays.
TEST_F(MusicTest, TheSongOfACategoryLeftBeforeItStartedNeverStarts)
{
    const std::string night = app / "mirvexcache/yejing.mp3";
    const std::string street = app / "mirvexcache/jiedao.mp3";
    testsupport::MakeSong(night, 2.0, 500);
    testsupport::MakeSong(street, 2.0, 700);
    testsupport::BuildCatalogue(app / "ndata.sqb", {testsupport::CategoryRow(1, "城市", "夜景"),
                                                    testsupport::CategoryRow(2, "城市", "街道")});
    auto f = StartedForm();
    ASSERT_TRUE(f->BuildCategoryTree(app / "ndata.sqb", true));
    const auto button = [&](const char* t2) -> vg::Button* {
        for (vg::Button* b : f->ToolLeft->Content()->findChildren<vg::Button*>())
            if (b->text() == QString::fromUtf8(t2)) return b;
        return nullptr;
    };
    ASSERT_TRUE(button("夜景") && button("街道"));

    for (const bool mutedMeanwhile : {false, true}) {
        SCOPED_TRACE(mutedMeanwhile ? "switched on after the click" : "the next idle");
        QTest::mouseClick(button("夜景"), Qt::LeftButton);
        f->Muted = mutedMeanwhile;
        f->ShowMusic(true, night); // the scheduler's hand-over for 夜景
        if (mutedMeanwhile) f->ApplicationEvents1Idle(); // muted: keeps the change
        QTest::mouseClick(button("街道"), Qt::LeftButton);
        if (mutedMeanwhile) guitest::Click(f->PathSound, Qt::LeftButton, QPoint(3, 3));
        ASSERT_FALSE(f->Muted);
        f->ApplicationEvents1Idle();
        EXPECT_FALSE(f->MusicWnd);
    }
    f->ShowMusic(true, street); // 街道's own song
    f->ApplicationEvents1Idle();
    ASSERT_TRUE(f->MusicWnd);
    EXPECT_TRUE(RunLoopUntil([&] { return f->MusicWnd->Answered() && f->MusicWnd->Started(); }));
    EXPECT_EQ(Openings(night), 0u);
    EXPECT_EQ(Openings(street), 1u);
}

// Every call that the window makes into the player, and every call on a
// player handle, returns while the back end hangs in opening a song: each
// runs on the UI thread under a watch that ends the test at once, naming the
// call, when it has not returned within a generous bound.
TEST_F(MusicTest, EveryCallIntoThePlayerReturnsWhileTheBackEndHangsInAnOpening)
{
    const std::string other = app / "mirvexcache/other.mp3";
    testsupport::MakeSong(other, 2.0, 550);
    auto f = StartedForm();
    guitest::ReturnWatch watch(std::chrono::seconds(10));
    gate.Hold(song);
    watch.Run("the idle step: open, play and volume", [&] {
        f->ShowMusic(true, song);
        f->ApplicationEvents1Idle();
    });
    ASSERT_TRUE(gate.WaitUntilHolding(song));

    const struct {
        const char* name;
        std::function<void()> call;
        std::function<bool()> done; // what the call did
    } calls[] = {
        {"the idle step: close, open, play and volume", [&] {
             f->ShowMusic(true, other);
             f->ApplicationEvents1Idle();
         }, [&] { return f->MusicWnd && !f->MusicChanged; }},
        {"the track bar: volume", [&] { f->TrackBarMusic->SetValue(64); }, [&] { return f->MusicWnd != nullptr; }},
        {"the mute switch: close", [&] { guitest::Click(f->PathSound, Qt::LeftButton, QPoint(3, 3)); },
         [&] { return f->Muted && !f->MusicWnd; }},
        {"the sound switched on: open, play and volume", [&] {
             guitest::Click(f->PathSound, Qt::LeftButton, QPoint(3, 3));
             f->ApplicationEvents1Idle();
         }, [&] { return !f->Muted && f->MusicWnd; }},
        {"a category without a song: close", [&] {
             f->ShowMusic(false, other);
             f->ApplicationEvents1Idle();
         }, [&] { return !f->MusicWnd; }},
        {"a handle: open, play, volume and close", [&] {
             auto player = platform::MusicPlayer::Open(other);
             ASSERT_TRUE(player);
             player->Play();
             player->SetVolume(500);
         }, [] { return true; }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        watch.Run(c.name, c.call);
        EXPECT_TRUE(c.done());
    }
    EXPECT_TRUE(gate.Holding(song)); // the back end hung all the while
}

TEST_F(MusicTest, TheMusicIconOpensAndClosesTheVolumePanelAboveTheBottomBar)
{
    auto f = StartedForm();
    f->ShowMusic(true, song);
    ASSERT_TRUE(f->ImageMusic->isVisible());
    for (const QSize size : {QSize(1000, 700), QSize(1300, 800)}) {
        SCOPED_TRACE(size.width());
        f->resize(size);
        const QPoint expected(f->WindowMain->width() - 175 - 20, f->ToolBottom->y() - 42);
        guitest::Click(f->ImageMusic, Qt::LeftButton, QPoint(5, 5));
        EXPECT_TRUE(f->PanelMusic->isVisible());
        EXPECT_EQ(f->PanelMusic->pos(), expected);
        guitest::Click(f->ImageMusic, Qt::LeftButton, QPoint(5, 5));
        EXPECT_FALSE(f->PanelMusic->isVisible());
        EXPECT_EQ(f->PanelMusic->pos(), expected);
    }
    // A click on the panel itself closes it.
    guitest::Click(f->ImageMusic, Qt::LeftButton, QPoint(5, 5));
    ASSERT_TRUE(f->PanelMusic->isVisible());
    guitest::Click(f->PanelMusic, Qt::LeftButton, QPoint(3, 3));
    EXPECT_FALSE(f->PanelMusic->isVisible());
}

} // namespace
