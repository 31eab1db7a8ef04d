// The catalogue under load, as in the program: the scheduler, its three
// picture workers and a song worker all record into one catalogue of a few
// thousand rows, fed by nginx (most songs already in the cache, as after an
// earlier run), while another program reads the catalogue and the user
// switches categories in the middle. Whatever was downloaded ends up
// recorded.
#include "PictureRoadFixture.h"

#include "CatalogueReader.h"
#include "LogCapture.h"
#include "SongMaker.h"
#include "shared/Globals.h"
#include "store/CatalogueWriter.h"
#include "store/Tsdatabase.h"

#include <QAbstractButton>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

using guitest::PictureRoadTest;
using guitest::RunLoopUntil;
using testsupport::CatalogueRow;
using testsupport::ContentServer;

namespace {

// The song rows, recorded in batches as the pass goes on; the downloads are
// few, so that the pass fits ThreadSanitizer's pace on a loaded machine.
constexpr int SongRows = 2000;
// Every so many songs one is still to download; the others are in the cache
// already, as after an earlier run, and are recorded without a request.
constexpr int DownloadEvery = 40;
constexpr int FirstCategoryPictures = 120;
constexpr int SecondCategoryPictures = 12;
// Every so many pictures one comes slowly (about a second), so that the
// hand-out of a category still runs while the songs are recorded.
constexpr int SlowEvery = 25;

class CatalogueWritesTest : public PictureRoadTest {
protected:
    struct Category {
        const char* T1;
        const char* T2;
        std::int64_t FirstId;
        int Count;
    };

    // A picture row of `category`; every SlowEvery-th one is sent slowly.
    CatalogueRow PictureRow(const Category& category, std::int64_t id, const std::string& picture)
    {
        CatalogueRow r;
        r.ID = id;
        r.T1 = category.T1;
        r.T2 = category.T2;
        r.KT = "picture " + std::to_string(id);
        const std::string path = "pics/p" + std::to_string(id) + ".jpg";
        r.URLT = id % SlowEvery == 0
                     ? Serve(ContentServer::RatePath(ContentServer::SlowBytesPerSecond, path), SlowJpeg(1))
                     : Serve(path, picture);
        return r;
    }

    std::string PictureFile(std::int64_t id) const
    {
        return CacheName("ndata", id, "p" + std::to_string(id) + ".jpg");
    }

    int PicturesCached(const Category& category) const
    {
        int n = 0;
        for (std::int64_t id = category.FirstId; id < category.FirstId + category.Count; ++id)
            if (std::filesystem::exists(PictureFile(id))) ++n;
        return n;
    }
};

TEST_F(CatalogueWritesTest, EverythingDownloadedIsRecordedUnderLoad)
{
    const Category first{"风景", "山水", 1, FirstCategoryPictures};
    const Category second{"城市", "夜景", 1001, SecondCategoryPictures};
    const std::string picture = Jpeg(7);
    testsupport::TempDir dir;
    testsupport::MakeSong(dir / "s.mp3", 0.5);
    const std::string song = testsupport::ReadFile(dir / "s.mp3");
    for (int k = 0; k < 8; ++k) server.AddFile("songs/s" + std::to_string(k) + ".mp3", song);

    std::vector<CatalogueRow> rows;
    for (const Category& c : {first, second})
        for (std::int64_t id = c.FirstId; id < c.FirstId + c.Count; ++id)
            rows.push_back(PictureRow(c, id, picture));
    const auto songFile = [&](std::int64_t id) {
        return cache + "ndata" + std::to_string(id) + "s" + std::to_string(id % 8) + ".mp3";
    };
    const std::int64_t firstSong = 2001;
    for (std::int64_t id = firstSong; id < firstSong + SongRows; ++id) {
        CatalogueRow r;
        r.ID = id;
        r.T1 = "分类" + std::to_string(id % 20);
        r.T2 = "子" + std::to_string(id % 7);
        r.URLT = server.Url("pics/none.jpg");
        r.UMP3 = server.Url("songs/s" + std::to_string(id % 8) + ".mp3");
        if (id % DownloadEvery != 0) testsupport::WriteFile(songFile(id), song);
        rows.push_back(r);
    }
    const std::int64_t firstDownload = (firstSong / DownloadEvery + 1) * DownloadEvery;
    testsupport::BuildCatalogue(ndata, rows);

    testsupport::CatalogueReader otherProgram(ndata);
    testsupport::LogCapture log;
    OpenWindow();
    form->Muted = true; // no player
    std::atomic<bool> songsDone{false};
    StartSongPass(songsDone);
    // The first category is chosen while the songs come in, and the second
    // while the first one's pictures do.
    ASSERT_TRUE(RunLoopUntil([&] { return songsDone || std::filesystem::exists(songFile(firstDownload)); }));
    Click(ndata, first.T1, first.T2);
    ASSERT_TRUE(RunLoopUntil([&] { return PicturesCached(first) >= FirstCategoryPictures / 3; },
                             std::chrono::seconds(60)));
    Click(ndata, second.T1, second.T2);
    ASSERT_TRUE(RunLoopUntil([&] { return songsDone.load(); }, std::chrono::seconds(90)));
    ASSERT_TRUE(WaitUntilQuiet(std::chrono::seconds(30)));
    StopScheduler();
    EXPECT_EQ(otherProgram.Stop(), std::vector<std::string>{}) << "the other program met a broken lock";

    int pictures = 0;
    for (const CatalogueRow& r : testsupport::ReadCatalogue(ndata)) {
        SCOPED_TRACE(r.ID);
        if (r.UMP3 && !r.UMP3->empty()) {
            EXPECT_EQ(r.LMP3, songFile(r.ID));
            continue;
        }
        const std::string file = PictureFile(r.ID);
        if (!std::filesystem::exists(file)) {
            EXPECT_EQ(r.LCLT, std::nullopt);
            continue;
        }
        ++pictures;
        EXPECT_EQ(r.LCLT, file);
    }
    EXPECT_EQ(PicturesCached(second), SecondCategoryPictures) << "the category chosen last is complete";
    EXPECT_GE(pictures, FirstCategoryPictures / 3 + SecondCategoryPictures);
    for (const char* refusal : {"not recorded", "disk I/O error", "SQL logic error"})
        EXPECT_FALSE(log.Has("mirvex.db", {refusal})) << refusal;
}

// A worker that holds DbLock across a long write keeps only the other
// workers waiting: the window takes no such lock, and the scheduler's
// JobLock, which the window does take, is never held across a write. A click
// on another category is handed over and the selection copied on the UI
// thread while the write goes on; its pictures come once the lock is free.
TEST_F(CatalogueWritesTest, TheWindowGoesOnWhileAWorkerHoldsTheCatalogueLock)
{
    std::vector<CatalogueRow> rows;
    for (std::int64_t id = 1; id <= 6; ++id) {
        CatalogueRow r;
        r.ID = id;
        r.T1 = "风景";
        r.T2 = id <= 3 ? "山水" : "花草";
        r.LCLT = Cached("p" + std::to_string(id) + ".jpg", static_cast<int>(id));
        rows.push_back(r);
    }
    testsupport::BuildCatalogue(ndata, rows);
    OpenWindow();
    form->Muted = true;
    ASSERT_TRUE(form->BuildCategoryTree(ndata, true));
    const auto button = [&](const char* t2) {
        for (auto* b : form->findChildren<QAbstractButton*>())
            if (b->property("mirvexT2").toByteArray() == QByteArray(t2)) return b;
        return static_cast<QAbstractButton*>(nullptr);
    };
    ASSERT_NE(button("山水"), nullptr);
    ASSERT_NE(button("花草"), nullptr);
    button("山水")->click();
    ASSERT_TRUE(WaitUntilQuiet());
    ASSERT_EQ(StripFiles().size(), 3u);

    std::mutex m;
    std::condition_variable cv;
    bool held = false, letGo = false;
    std::thread writer([&] {
        std::lock_guard write(DbLock);
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        // A failure guard only: the test lets go as soon as it has looked.
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return letGo; });
        held = false;
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return held; });
    }
    button("花草")->click();
    // The scheduler's copy of the new selection, on the UI thread, clears
    // the strip; the rows of the new category wait for the lock.
    EXPECT_TRUE(RunLoopUntil([&] { return StripFiles().empty(); }));
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(held) << "the window waited for the worker's write";
        letGo = true;
    }
    cv.notify_all();
    writer.join();
    ASSERT_TRUE(RunLoopUntil([&] { return StripFiles().size() == 3; }));
    EXPECT_EQ(StripFiles(), (std::vector<std::string>{cache + "p4.jpg", cache + "p5.jpg", cache + "p6.jpg"}));
}

// Another connection keeps the catalogue's write lock past every retry
// (readers still read): the picture worker and the song worker each give
// their update up with one line that says how often they tried and why. The
// files stay in the cache, where a later pass finds them, and the picture is
// shown all the same.
TEST_F(CatalogueWritesTest, AnUpdateThatMeetsALockHeldPastEveryRetryIsGivenUpWithOneLine)
{
    testsupport::TempDir dir;
    testsupport::MakeSong(dir / "s.mp3", 0.5);
    CatalogueRow picture;
    picture.ID = 1;
    picture.T1 = "风景";
    picture.T2 = "山水";
    picture.KT = "picture 1";
    picture.URLT = Serve("pics/p1.jpg", Jpeg(1));
    CatalogueRow song;
    song.ID = 2;
    song.T1 = "城市";
    song.T2 = "夜景";
    song.UMP3 = Serve("songs/s.mp3", testsupport::ReadFile(dir / "s.mp3"));
    testsupport::BuildCatalogue(ndata, {picture, song});

    TSDatabase other;
    TSRecordset writing(&other);
    ASSERT_TRUE(other.Open(ndata));
    ASSERT_TRUE(writing.Query("BEGIN IMMEDIATE"));
    testsupport::LogCapture log;
    OpenWindow();
    form->Muted = true;
    std::atomic<bool> songDone{false};
    StartSongPass(songDone);
    Click(ndata, "风景", "山水");
    const std::string tries = "after " + std::to_string(CatalogueWriter::Attempts) + " tries";
    // Each gives up after its tries' waits; the song worker waits for the
    // picture worker's DbLock first.
    EXPECT_TRUE(log.WaitFor("mirvex.db", {"picture of row 1 not recorded", tries, "locked"},
                            std::chrono::seconds(60)));
    EXPECT_TRUE(log.WaitFor("mirvex.db", {"1 songs not recorded", tries, "locked"}, std::chrono::seconds(60)));
    ASSERT_TRUE(RunLoopUntil([&] { return songDone.load(); }));
    ASSERT_TRUE(WaitUntilQuiet());
    EXPECT_TRUE(writing.Query("ROLLBACK"));
    writing.Close();
    other.Close();

    const std::string pictureFile = PictureFile(1);
    EXPECT_EQ(StripFiles(), std::vector<std::string>{pictureFile});
    EXPECT_TRUE(testsupport::FileHolds(pictureFile, Jpeg(1)));
    EXPECT_TRUE(std::filesystem::exists(cache + "ndata2s.mp3"));
    const std::vector<CatalogueRow> rows = testsupport::ReadCatalogue(ndata);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].LCLT, std::nullopt);
    EXPECT_EQ(rows[1].LMP3, std::nullopt);
    EXPECT_EQ(log.Count("mirvex.db", {"not recorded"}), 2u);
}

} // namespace
