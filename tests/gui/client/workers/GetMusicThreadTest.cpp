// The song workers: song names, one pass over a catalogue against nginx and
// the fault server with real MP3 files, the batch of LMP3 updates, and a
// pass that runs beside the picture workers on the same catalogue.
#include "PictureRoadFixture.h"

#include "FaultServer.h"
#include "LogCapture.h"
#include "SongMaker.h"
#include "platform/FileDownload.h"
#include "platform/HttpClient.h"
#include "platform/Paths.h"
#include "shared/Globals.h"
#include "workers/GetMusicThread.h"

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

using guitest::PictureRoadTest;
using guitest::RunLoopUntil;
using testsupport::BuildCatalogue;
using testsupport::CatalogueRow;
using testsupport::ReadCatalogue;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

CatalogueRow SongRow(std::int64_t id, std::optional<std::string> url,
                     std::optional<std::string> recorded = std::nullopt)
{
    CatalogueRow r;
    r.ID = id;
    r.T1 = "风景";
    r.T2 = "山水";
    r.UMP3 = std::move(url);
    r.LMP3 = std::move(recorded);
    return r;
}

class GetMusicThreadTest : public PictureRoadTest {
protected:
    GetMusicThreadTest() { CacheFolder = cache; }

    // A generated MP3 on the content server; its URL.
    std::string ServeSong(const std::string& path, int frequency, std::string* content = nullptr)
    {
        testsupport::TempDir dir;
        testsupport::MakeSong(dir / "s.mp3", 1.0, frequency);
        const std::string bytes = ReadFile(dir / "s.mp3");
        if (content) *content = bytes;
        return Serve(path, bytes);
    }

    std::vector<std::optional<std::string>> Recorded(const std::string& db) const
    {
        std::vector<std::optional<std::string>> out;
        for (const CatalogueRow& r : ReadCatalogue(db)) out.push_back(r.LMP3);
        return out;
    }
};

TEST(GetMusicThreadNames, SongFileNames)
{
    struct Case {
        const char* folder;
        const char* db;
        const char* url;
        const char* file;
    };
    const Case cases[] = {
        {"/c/", "/app/ndata.sqb", "http://h/s/b", "/c/ndata12b.mp3"},
        {"/c/", "/app/ndata.sqb", "http://h/s/b.wma", "/c/ndata12b.wma"},
        {"/c/", "/app/ndata.sqb", "http://h/s/b.mp3", "/c/ndata12b.mp3"},
        {"/c/", "/app/ndata.sqb", "http://h/s/b.MP3", "/c/ndata12b.MP3.mp3"},
        {"/c/", "/app/ndata.sqb", "http://h/s/b.WMA", "/c/ndata12b.WMA.mp3"},
        {"/c/", "/app/ndata.sqb", "http://h/s/", "/c/ndata12.mp3"},
        {"/c/", "/app/ndata.sqb", "http://h/s/b.mp3?x=1", "/c/ndata12b.mp3?x=1.mp3"},
        {"/c/", "/app/adata.sqb", "http://h/s/b.mp3", "/c/adata12b.mp3"},
        {"/c.d/", "/app/ndata.sqb", "http://h/s/b", "/c.d/ndata12b.mp3"},
        {"/songs", "/app/ndata.sqb", "http://h/s/b.mp3", "/songsndata12b.mp3"},
        {"/c/", "/app/ndata.sqb", "http://h/s/..", "/c/ndata12...mp3"},
        {"/c/", "/app/ndata.sqb", "http://h/s/a%2F..%2Fb.mp3", "/c/ndata12a%2F..%2Fb.mp3"},
        {"/c/", "/app/ndata.sqb", "http://h/s/b\x01.mp3", ""},
        {"/c/", "/app/ndata.sqb", "http://h/s/b\n.mp3", ""},
        {"/c/", "/app/ndata.sqb", "http://h/s/b\x7F.mp3", ""},
        // The user info, host and port never name the file.
        {"/c/", "/app/ndata.sqb", "http://su:Zq7%40Xk9@127.0.0.1:8080", ""},
        {"/c/", "/app/ndata.sqb", "http://su:Zq7%40Xk9@127.0.0.1:8080?x.mp3", ""},
        {"/c/", "/app/ndata.sqb", "http://u1:Zq7/Xk9@127.0.0.1:8082", ""},
        {"/c/", "/app/ndata.sqb", "http://u1:Zq7/Xk9@127.0.0.1:8082/s/b.mp3", "/c/ndata12b.mp3"},
        {"/c/", "/app/ndata.sqb", "http://h/s/b@2x.mp3", "/c/ndata12b@2x.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(GetMusicThread::SongFileName(c.folder, c.db, "12", c.url), c.file);
    }
    // A name too long for the file system is fitted before its ending, also
    // when the cache folder's own name stands in front of it.
    std::string encoded;
    for (int i = 0; i < 30; ++i) encoded += "%E4%B8%AD";
    const struct {
        const char* folder;
        std::string segment;
        const char* ending;
    } longNames[] = {
        {"/c/", std::string(250, 'a') + ".mp3", ".mp3"},
        {"/c/", std::string(250, 'a') + ".wma", ".wma"},
        {"/c/", std::string(250, 'b'), ".mp3"},
        {"/c/", encoded, ".mp3"},
        {"/c/songs", std::string(240, 'a') + ".mp3", ".mp3"},
    };
    std::set<std::string> files;
    for (const auto& c : longNames) {
        SCOPED_TRACE(c.segment);
        const std::string file = GetMusicThread::SongFileName(c.folder, "/app/ndata.sqb", "12", "http://h/s/" + c.segment);
        const std::string name = platform::paths::FileName(file);
        EXPECT_EQ(file.substr(0, std::strlen(c.folder) + 10), c.folder + std::string("ndata12") + c.segment.substr(0, 3));
        EXPECT_LE(name.size(), platform::paths::MaxFileNameBytes);
        EXPECT_EQ(platform::paths::Extension(name), c.ending);
        EXPECT_EQ(GetMusicThread::SongFileName(c.folder, "/app/ndata.sqb", "12", "http://h/s/" + c.segment), file);
        files.insert(file);
    }
    EXPECT_EQ(files.size(), std::size(longNames));
    EXPECT_EQ(GetMusicThread::DatabaseBaseName("/app/ndata.sqb"), "ndata");
    EXPECT_EQ(GetMusicThread::DatabaseBaseName("n.sqb"), "n.sqb");
    EXPECT_EQ(GetMusicThread::DatabaseBaseName("abcdefghij"), "abcdej");
}

TEST_F(GetMusicThreadTest, EverySongIsFetchedOnceUnderItsOwnNameAndRecorded)
{
    std::string a, b;
    const std::string urlA = ServeSong("songs/a.mp3", 440, &a);
    const std::string urlB = ServeSong("songs/b", 660, &b);
    const std::int64_t bigId = 5000000000; // beyond 32 bits
    BuildCatalogue(ndata, {SongRow(1, urlA), SongRow(2, urlB), SongRow(3, ""),
                           SongRow(4, std::nullopt), SongRow(5, urlA, cache + "ndata5a.mp3"),
                           SongRow(6, urlB, ""), SongRow(7, urlA, "/elsewhere/ndata7a.mp3"),
                           SongRow(bigId, urlA)});

    RunSongPass();

    EXPECT_TRUE(testsupport::FileHolds(cache + "ndata1a.mp3", a));
    EXPECT_TRUE(testsupport::FileHolds(cache + "ndata2b.mp3", b));
    EXPECT_TRUE(testsupport::FileHolds(cache + "ndata6b.mp3", b));
    EXPECT_TRUE(testsupport::FileHolds(cache + "ndata7a.mp3", a));
    EXPECT_TRUE(testsupport::FileHolds(cache + "ndata5000000000a.mp3", a));
    EXPECT_EQ(CacheListing(), (std::vector<std::string>{"ndata1a.mp3", "ndata2b.mp3",
                                                        "ndata5000000000a.mp3", "ndata6b.mp3",
                                                        "ndata7a.mp3"}));
    EXPECT_EQ(Recorded(ndata),
              (std::vector<std::optional<std::string>>{
                  cache + "ndata1a.mp3", cache + "ndata2b.mp3", std::nullopt, std::nullopt,
                  cache + "ndata5a.mp3", cache + "ndata6b.mp3", cache + "ndata7a.mp3",
                  cache + "ndata5000000000a.mp3"}));
    // Rows that share a URL get a request each; a path recorded outside the
    // cache folder counts as no song.
    auto targets = RequestedTargets(5);
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/songs/a.mp3", "/songs/a.mp3", "/songs/a.mp3",
                                                 "/songs/b", "/songs/b"}));
}

TEST_F(GetMusicThreadTest, SongsAlreadyInTheCacheAreRecordedWithoutARequest)
{
    WriteFile(cache + "adata1001a.mp3", "earlier");
    WriteFile(cache + "adata1002b.wma", "earlier too");
    BuildCatalogue(adata, {SongRow(1001, server.Url("songs/a.mp3")),
                           SongRow(1002, server.Url("songs/b.wma"))});
    const std::uint32_t commits = testsupport::ChangeCounter(adata);

    RunSongPass("adata.sqb");

    EXPECT_EQ(Recorded(adata), (std::vector<std::optional<std::string>>{
                                   cache + "adata1001a.mp3", cache + "adata1002b.wma"}));
    EXPECT_EQ(testsupport::ChangeCounter(adata), commits + 1) << "the batch commits once";
    EXPECT_TRUE(RequestedTargets().empty());
    EXPECT_EQ(ReadFile(cache + "adata1001a.mp3"), "earlier");
}

// A song server that takes the request and never answers holds that download
// until the stall time-out (a minute in the program). Meanwhile the song
// downloaded before it and a song found in the cache (a row after it) are
// recorded, and their categories find them; the held song is recorded once
// it comes, and so is the song to download after it.
TEST_F(GetMusicThreadTest, SongsAreRecordedWhileADownloadHangs)
{
    // Longer than any wait below: the held request ends only when released.
    platform::HttpClient::SetDefaultTimeouts({std::chrono::seconds(5), std::chrono::minutes(10)});
    testsupport::FaultServer faults;
    std::string a, held, c;
    const std::string urlA = ServeSong("songs/a.mp3", 440, &a);
    testsupport::TempDir dir;
    testsupport::MakeSong(dir / "h.mp3", 1.0, 660);
    held = ReadFile(dir / "h.mp3");
    faults.AddFile("h.mp3", held);
    WriteFile(cache + "ndata3b.mp3", "earlier"); // never asked for
    CatalogueRow cached = SongRow(3, server.Url("songs/b.mp3"));
    cached.T1 = "城市";
    cached.T2 = "夜景";
    const std::string urlC = ServeSong("songs/c.mp3", 770, &c);
    BuildCatalogue(ndata, {SongRow(1, urlA), SongRow(2, faults.Url("hold", "h.mp3")), cached, SongRow(4, urlC)});
    OpenWindow();
    form->Muted = true; // no player

    std::atomic<bool> done{false};
    // However the test ends, the held download is let go and the worker has
    // ended before `done` goes.
    struct LetGo {
        testsupport::FaultServer& faults;
        std::atomic<bool>& done;
        ~LetGo()
        {
            faults.Release();
            EXPECT_TRUE(RunLoopUntil([&] { return done.load(); }, std::chrono::seconds(60)));
        }
    } letGo{faults, done};
    StartSongPass(done);
    ASSERT_EQ(faults.Requests(1).size(), 1u) << "the held download never began";

    const std::optional<std::string> songA = cache + "ndata1a.mp3", songB = cache + "ndata3b.mp3";
    ASSERT_TRUE(RunLoopUntil(
        [&] {
            const auto recorded = Recorded(ndata);
            return recorded[0] == songA && recorded[2] == songB;
        },
        std::chrono::seconds(30)))
        << "songs are not recorded while a download hangs";
    EXPECT_EQ(Recorded(ndata), (std::vector<std::optional<std::string>>{songA, std::nullopt, songB, std::nullopt}));
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HasMusic && form->MusicFile == songA; }));
    Click(ndata, "城市", "夜景");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HasMusic && form->MusicFile == songB; }));
    ASSERT_TRUE(WaitUntilQuiet());
    EXPECT_FALSE(done.load()) << "the held download ended by itself";

    ASSERT_TRUE(faults.Release());
    ASSERT_TRUE(RunLoopUntil([&] { return done.load(); }, std::chrono::seconds(60)));
    EXPECT_EQ(Recorded(ndata), (std::vector<std::optional<std::string>>{songA, cache + "ndata2h.mp3", songB,
                                                                        cache + "ndata4c.mp3"}));
    EXPECT_TRUE(testsupport::FileHolds(cache + "ndata2h.mp3", held));
    EXPECT_TRUE(testsupport::FileHolds(cache + "ndata4c.mp3", c));
    // The songs are requested in row order.
    EXPECT_EQ(RequestedTargets(2), (std::vector<std::string>{"/songs/a.mp3", "/songs/c.mp3"}));
}

TEST_F(GetMusicThreadTest, AFailedOrRefusedSongLeavesNoFileAndRecordsNothing)
{
    testsupport::FaultServer faults;
    testsupport::TempDir dir;
    testsupport::MakeSong(dir / "s.mp3");
    faults.AddFile("cut.mp3", ReadFile(dir / "s.mp3"));
    testsupport::LogCapture log;
    BuildCatalogue(ndata, {SongRow(1, server.Url("songs/missing.mp3")),
                           SongRow(2, faults.Url("cut", "cut.mp3")),
                           SongRow(3, faults.Url("status/500", "x.mp3")),
                           SongRow(4, server.Url("songs/b\x01.mp3")),
                           SongRow(5, ServeSong("songs/ok.mp3", 550))});

    RunSongPass();

    EXPECT_EQ(CacheListing(), (std::vector<std::string>{"ndata5ok.mp3"}));
    EXPECT_EQ(Recorded(ndata), (std::vector<std::optional<std::string>>{
                                   std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   cache + "ndata5ok.mp3"}));
    EXPECT_TRUE(log.Has("mirvex.music", {"songs/missing.mp3", "not downloaded"}));
    EXPECT_TRUE(log.Has("mirvex.music", {"row 4", "refused"}));
    // The refused row was never asked for.
    auto targets = RequestedTargets(2);
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/songs/missing.mp3", "/songs/ok.mp3"}));
    EXPECT_EQ(faults.Requests(2).size(), 2u);
}

// A cache folder stored without its closing separator: the song lies beside
// the folder, under the folder's name followed by its own, and is recorded
// and found for its category (the window's player takes it too: see the
// music tests); the next pass takes it as fetched.
TEST_F(GetMusicThreadTest, ACacheFolderWithoutItsClosingSeparatorFindsItsSong)
{
    const std::string folder = cache.substr(0, cache.size() - 1);
    WriteSettings("[PATH]\nPIC=" + folder + "\n[SOUND]\nmute=1\n");
    std::string content;
    BuildCatalogue(ndata, {SongRow(1, ServeSong("songs/a.mp3", 440, &content))});
    form = MakeForm();
    form->show();
    ASSERT_TRUE(RunLoopUntil([&] { return form->Scheduler != nullptr; }));
    ASSERT_EQ(CacheFolder, folder);

    RunSongPass();
    const std::string song = folder + "ndata1a.mp3";
    EXPECT_TRUE(testsupport::FileHolds(song, content));
    EXPECT_EQ(Recorded(ndata), (std::vector<std::optional<std::string>>{song}));

    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HasMusic; }));
    EXPECT_EQ(form->MusicFile, song);
    ASSERT_TRUE(WaitUntilQuiet());

    RunSongPass();
    EXPECT_EQ(RequestedTargets(1).size(), 1u) << "fetched once";
}

// A song URL that names no file (nothing but its authority, or a query
// after it) is refused with one line and never requested, whatever its user
// info holds: its password is in no file name, no catalogue column and no
// line.
TEST_F(GetMusicThreadTest, AUrlThatNamesNoFileIsRefusedAndItsPasswordGoesNowhere)
{
    testsupport::LogCapture log;
    server.AddFile("index.html", "what the server answers for /");
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    std::string song;
    ServeSong("songs/ok.mp3", 440, &song);
    BuildCatalogue(ndata, {SongRow(1, "http://su:Zq7%40Xk9@" + host), SongRow(2, "http://su:Zq7%40Xk9@" + host + "?x.mp3"),
                           SongRow(3, "http://u1:Zq7/Xk9@" + host),
                           SongRow(4, "http://su:Zq7%40Xk9@" + host + "/" + "songs/ok.mp3")});

    RunSongPass();

    EXPECT_EQ(RequestedTargets(1), std::vector<std::string>{"/songs/ok.mp3"});
    EXPECT_EQ(CacheListing(), std::vector<std::string>{"ndata4ok.mp3"});
    EXPECT_TRUE(testsupport::FileHolds(cache + "ndata4ok.mp3", song));
    EXPECT_EQ(Recorded(ndata), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt, std::nullopt,
                                                                        cache + "ndata4ok.mp3"}));
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(log.Count("mirvex.music", {"row " + std::to_string(id) + " ", "refused"}), 1u) << id;
    EXPECT_FALSE(log.Has("mirvex.http", {})) << "no request failed";
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.text.find("Zq7"), std::string::npos) << line.category << ": " << line.text;
        EXPECT_EQ(line.text.find("Xk9"), std::string::npos) << line.category << ": " << line.text;
    }
}

// A song whose last segment is too long for a file name (in letters, in
// percent-encoded Chinese) is stored under its fitted name, which keeps its
// ending, and recorded as written. The next start's catalogue holds no local
// paths: the next pass finds the songs under the same names, without a
// request.
TEST_F(GetMusicThreadTest, ASongWithALongNameIsKeptUnderItsFittedNameAndFoundAgain)
{
    std::string encoded, hans;
    for (int i = 0; i < 30; ++i) {
        encoded += "%E4%B8%AD";
        hans += "中";
    }
    std::string a, b;
    const std::string urlA = ServeSong("songs/" + std::string(250, 'a') + ".mp3", 440, &a);
    ServeSong("songs/" + hans, 660, &b); // nginx decodes the request's name
    const std::vector<CatalogueRow> catalogue{SongRow(1, urlA), SongRow(2, server.Url("songs/" + encoded))};
    BuildCatalogue(ndata, catalogue);

    RunSongPass();

    EXPECT_EQ(RequestedTargets(2).size(), 2u);
    const auto recorded = Recorded(ndata);
    ASSERT_EQ(recorded.size(), 2u);
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(recorded[i]);
        const std::string name = platform::paths::FileName(*recorded[i]);
        EXPECT_EQ(platform::paths::FolderPart(*recorded[i]), cache);
        EXPECT_LE(name.size(), platform::paths::MaxFileNameBytes);
        EXPECT_EQ(name.substr(0, 9), i == 0 ? "ndata1aaa" : "ndata2%E4");
        EXPECT_EQ(platform::paths::Extension(name), ".mp3");
        EXPECT_TRUE(testsupport::FileHolds(*recorded[i], i == 0 ? a : b));
    }
    EXPECT_EQ(CacheListing().size(), 2u);

    server.ClearRequests();
    BuildCatalogue(ndata, catalogue);
    RunSongPass();
    EXPECT_TRUE(RequestedTargets().empty());
    EXPECT_EQ(Recorded(ndata), recorded);
    EXPECT_EQ(CacheListing().size(), 2u);

    // The category's song is taken under its fitted name.
    WriteSettings("[PATH]\nPIC=" + cache + "\n[SOUND]\nmute=1\n");
    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HasMusic; }));
    EXPECT_TRUE(form->MusicFile == *recorded[0] || form->MusicFile == *recorded[1]) << form->MusicFile;
    ASSERT_TRUE(WaitUntilQuiet());
}

TEST_F(GetMusicThreadTest, ACatalogueWithoutSongsTakesNoLockAndWritesNothing)
{
    BuildCatalogue(ndata, {SongRow(1, ""), SongRow(2, std::nullopt), SongRow(3, "", "")});
    const std::string before = ReadFile(ndata);
    {
        // Held throughout: a pass that wanted it would never end.
        std::lock_guard lock(DbLock);
        RunSongPass();
    }
    EXPECT_EQ(ReadFile(ndata), before);
    EXPECT_TRUE(CacheListing().empty());
    EXPECT_TRUE(RequestedTargets().empty());
}

TEST_F(GetMusicThreadTest, PictureUpdatesAreNotLostWhileSongsDownload)
{
    // A song that takes a few seconds to arrive, longer than a picture
    // worker waits for a lock on the catalogue.
    testsupport::TempDir dir;
    testsupport::MakeSong(dir / "slow.mp3", 2.0);
    std::string song = ReadFile(dir / "slow.mp3");
    song.resize(std::max<std::size_t>(song.size(), testsupport::ContentServer::SlowBytesPerSecond * 4));
    const std::string songUrl = Serve("slow/song.mp3", song);
    std::vector<CatalogueRow> rows = {SongRow(1, songUrl)};
    for (int id = 2; id <= 7; ++id) {
        CatalogueRow r = SongRow(id, "");
        r.URLT = Serve("pics/p" + std::to_string(id) + ".jpg", Jpeg(id));
        rows.push_back(r);
    }
    BuildCatalogue(ndata, rows);

    OpenWindow();
    form->Muted = true; // no player
    std::atomic<bool> songsDone{false};
    StartSongPass(songsDone);
    // The song's request is under way once its download has begun.
    ASSERT_TRUE(RunLoopUntil([&] {
        return songsDone || std::filesystem::exists(platform::FileDownload::TemporaryName(cache + "ndata1song.mp3"));
    }));
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(WaitUntilQuiet());
    ASSERT_TRUE(RunLoopUntil([&] { return songsDone.load(); }, std::chrono::seconds(60)));

    const auto catalogue = ReadCatalogue(ndata);
    ASSERT_EQ(catalogue.size(), 7u);
    EXPECT_EQ(catalogue[0].LMP3, cache + "ndata1song.mp3");
    for (std::size_t i = 1; i < catalogue.size(); ++i) {
        SCOPED_TRACE(catalogue[i].ID);
        const std::string segment = "p" + std::to_string(catalogue[i].ID) + ".jpg";
        EXPECT_EQ(catalogue[i].LCLT, CacheName("ndata", catalogue[i].ID, segment));
    }
    EXPECT_TRUE(testsupport::FileHolds(cache + "ndata1song.mp3", song));
}

} // namespace
