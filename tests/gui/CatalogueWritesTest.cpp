// The catalogue under load, as in the program: the scheduler, its three
// picture workers and a song worker all record into one catalogue of a few
// thousand rows, fed by nginx, while another program reads the catalogue,
// and the user switches categories in the middle. Whatever was downloaded
// ends up recorded.
#include "PictureRoadFixture.h"

#include "CatalogueReader.h"
#include "LogCapture.h"
#include "SongMaker.h"
#include "ThreadBase.h"

#include <filesystem>

using guitest::PictureRoadTest;
using guitest::RunLoopUntil;
using testsupport::CatalogueRow;
using testsupport::ContentServer;

namespace {

constexpr int SongRows = 2000;
constexpr int FirstCategoryPictures = 300;
constexpr int SecondCategoryPictures = 20;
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
    for (std::int64_t id = 2001; id < 2001 + SongRows; ++id) {
        CatalogueRow r;
        r.ID = id;
        r.T1 = "分类" + std::to_string(id % 20);
        r.T2 = "子" + std::to_string(id % 7);
        r.URLT = server.Url("pics/none.jpg");
        r.UMP3 = server.Url("songs/s" + std::to_string(id % 8) + ".mp3");
        rows.push_back(r);
    }
    testsupport::BuildCatalogue(ndata, rows);

    testsupport::CatalogueReader otherProgram(ndata);
    testsupport::LogCapture log;
    OpenWindow();
    form->Muted = true; // no player
    std::atomic<bool> songsDone{false};
    StartSongPass(songsDone);
    // The first category is chosen while the songs come in, and the second
    // while the first one's pictures do.
    ASSERT_TRUE(RunLoopUntil(
        [&] { return songsDone || std::filesystem::exists(cache + "ndata2001s1.mp3"); }));
    Click(ndata, first.T1, first.T2);
    ASSERT_TRUE(RunLoopUntil([&] { return PicturesCached(first) >= FirstCategoryPictures / 3; },
                             std::chrono::seconds(60)));
    Click(ndata, second.T1, second.T2);
    ASSERT_TRUE(RunLoopUntil([&] { return songsDone.load(); }, std::chrono::seconds(120)));
    ASSERT_TRUE(WaitUntilQuiet(std::chrono::seconds(60)));
    StopScheduler();
    EXPECT_EQ(otherProgram.Stop(), std::vector<std::string>{}) << "the other program met a broken lock";

    int pictures = 0;
    for (const CatalogueRow& r : testsupport::ReadCatalogue(ndata)) {
        SCOPED_TRACE(r.ID);
        if (r.UMP3 && !r.UMP3->empty()) {
            EXPECT_EQ(r.LMP3, cache + "ndata" + std::to_string(r.ID) + "s" + std::to_string(r.ID % 8) + ".mp3");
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

} // namespace
