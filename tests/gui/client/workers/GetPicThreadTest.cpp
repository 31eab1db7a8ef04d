// The picture workers: cache names, the existing-file shortcut, failed
// downloads, names from the catalogue that must stay inside the cache
// folder, two catalogues with the same IDs, and one row handed out twice.
// The workers run as the scheduler feeds them, against nginx and the fault
// server; one worker also runs on its own, fed by a small owner of the
// test's.
#include "PictureRoadFixture.h"

#include "FaultServer.h"
#include "LogCapture.h"
#include "platform/vg/HorzImageListBox.h"
#include "shared/Globals.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "store/Catalogue.h"
#include "workers/GetPicThread.h"
#include "workers/PictureWorkerOwner.h"
#include "workers/WorkerWindow.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

using guitest::PictureRoadTest;
using guitest::RunLoopUntil;
using testsupport::BuildCatalogue;
using testsupport::CatalogueRow;
using testsupport::ReadCatalogue;
using testsupport::WriteFile;

namespace {

class GetPicThreadTest : public PictureRoadTest {};

// A window that shows one category or none and keeps the pictures it is
// offered. Called on the UI thread only.
class PictureWindow : public WorkerWindow {
public:
    CategorySelection CurrentSelection() const override { return {}; }
    bool ShowsSelection(const std::string&, const std::string&, const std::string&,
                        const std::string&) const override
    {
        return false;
    }
    bool ShowsCategory(const std::string& t1, const std::string& t2, const std::string& t3) const override
    {
        return shows && t1 == "风景" && t2 == "山水" && t3.empty();
    }
    void ClearPictures() override {}
    void AddThumbnail(const std::string& description, const std::string& file) override
    {
        pictures.emplace_back(description, file);
    }
    void ShowBusy() override {}
    void ShowMusic(bool, const std::string&) override {}
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool BuildCategoryTree(const std::string&, bool) override { return false; }
    void ShowNews(const std::string&) override {}
    void NewsClientEnded(const UdpClientThread*) override {}
    void AddStatusLines(const std::vector<std::string>&) override {}

    bool shows = true;
    std::vector<std::pair<std::string, std::string>> pictures; // description, file
    std::vector<std::string> messages;
};

// An owner that only takes note of its worker's notices, which come from the
// worker's thread.
class NoticeTaker : public PictureWorkerOwner {
public:
    explicit NoticeTaker(WorkerWindow* window) : PictureWorkerOwner(window) {}
    void PictureJobDone() override { ++jobsDone; }
    void PictureWorkerEnded(GetPicThread* worker) override
    {
        endedBeforeGone = !gone;
        ended = worker;
    }
    void PictureWorkerGone() override { gone = true; }

    std::atomic<int> jobsDone{0};
    std::atomic<GetPicThread*> ended{nullptr};
    std::atomic<bool> endedBeforeGone{false};
    std::atomic<bool> gone{false};
};

// One worker with no scheduler and no main window: its owner and its window
// are the test's.
class LonePictureWorkerTest : public PictureRoadTest {
protected:
    LonePictureWorkerTest() { CacheFolder = cache; }
};

CatalogueRow Row(std::int64_t id, const std::string& url, std::string t2 = "山水")
{
    CatalogueRow r;
    r.ID = id;
    r.T1 = "风景";
    r.T2 = std::move(t2);
    r.KT = "第" + std::to_string(id) + "张";
    r.URLT = url;
    return r;
}

} // namespace

TEST(GetPicThreadTestNames, CacheAndTemporaryNames)
{
    struct Case {
        const char* folder;
        const char* db;
        std::int32_t id;
        const char* url;
        const char* final;
        const char* temp;
    };
    const Case cases[] = {
        {"/c/", "/app/ndata.sqb", 1234, "http://h/img/sea.jpg", "/c/ndatapic_new1234sea.jpg", "/c/ndatapic_new1234sea.jmf"},
        {"/c", "/app/adata.sqb", 1234, "http://h/img/sea.jpg", "/c/adatapic_new1234sea.jpg", "/c/adatapic_new1234sea.jmf"},
        {"/c/", "/app/ndata.sqb", 7, "http://h/dir/", "/c/ndatapic_new7", "/c/ndatapic_new7.jmf"},
        {"/c.d/", "/app/ndata.sqb", 7, "noslash", "/c.d/ndatapic_new7noslash", "/c.d/ndatapic_new7noslash.jmf"},
        {"/c/", "/app/ndata.sqb", -3, "http://h/a.b.png", "/c/ndatapic_new-3a.b.png", "/c/ndatapic_new-3a.b.jmf"},
        {"/c/", "/app/ndata.sqb", 8, "http://h/x.JMF", "/c/ndatapic_new8x.JMF", "/c/ndatapic_new8x.JMF.jmf"},
        {"/c/", "/app/ndata.sqb", 9, "http://h/a/..", "/c/ndatapic_new9..", "/c/ndatapic_new9..jmf"},
        {"/c/", "/app/ndata.sqb", 9, "http://h/a%2F..%2Fb.jpg", "/c/ndatapic_new9a%2F..%2Fb.jpg", "/c/ndatapic_new9a%2F..%2Fb.jmf"},
        {"/c/", "/app/ndata.sqb", 9, "http://h/a/b\x01.jpg", "", ""},
        {"/c/", "/app/ndata.sqb", 9, "http://h/a/b\n.jpg", "", ""},
        {"/c/", "/app/ndata.sqb", 9, "http://h/a/b\x7F.jpg", "", ""},
        // The user info, host and port never name the file.
        {"/c/", "/app/ndata.sqb", 4, "http://su:Zq7%40Xk9@127.0.0.1:8080", "", ""},
        {"/c/", "/app/ndata.sqb", 4, "http://su:Zq7%40Xk9@127.0.0.1:8080?x.jpg", "", ""},
        {"/c/", "/app/ndata.sqb", 4, "http://u1:Zq7/Xk9@127.0.0.1:8082", "", ""},
        {"/c/", "/app/ndata.sqb", 4, "http://u1:Zq7/Xk9@127.0.0.1:8082/a.jpg", "/c/ndatapic_new4a.jpg", "/c/ndatapic_new4a.jmf"},
        {"/c/", "/app/ndata.sqb", 4, "http://h/img/pic@2x.jpg", "/c/ndatapic_new4pic@2x.jpg", "/c/ndatapic_new4pic@2x.jmf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string final = GetPicThread::CacheFileName(c.folder, c.db, "pic_new", c.id, c.url);
        EXPECT_EQ(final, c.final);
        if (!final.empty()) {
            EXPECT_EQ(GetPicThread::TempFileName(final), c.temp);
        }
    }
    // A final name that fits but whose ".jmf" name would not (no extension,
    // or one shorter than ".jmf") gets a shorter temporary of its own.
    const std::string lead(platform::paths::MaxFileNameBytes - std::string("ndatapic_new1").size() - 2, 'q');
    std::vector<std::string> temps;
    for (const char* end : {".x", "xy"}) {
        SCOPED_TRACE(end);
        const std::string final = GetPicThread::CacheFileName("/c/", "/app/ndata.sqb", "pic_new", 1,
                                                              "http://h/" + lead + end);
        ASSERT_EQ(platform::paths::FileName(final).size(), platform::paths::MaxFileNameBytes);
        temps.push_back(GetPicThread::TempFileName(final));
        EXPECT_EQ(platform::paths::FolderPart(temps.back()), "/c/");
        EXPECT_LE(platform::paths::FileName(temps.back()).size(), platform::paths::MaxFileNameBytes);
        EXPECT_EQ(platform::paths::Extension(temps.back()), ".jmf");
    }
    EXPECT_EQ(std::set<std::string>(temps.begin(), temps.end()).size(), temps.size());
}

// A last segment too long for a file name gives a fitted final name that
// keeps a short extension, and a temporary of its own that fits too.
TEST(GetPicThreadTestNames, LongNamesAreFittedAndKeepTheirExtension)
{
    std::string encoded, hans;
    for (int i = 0; i < 30; ++i) encoded += "%E4%B8%AD";
    while (hans.size() < 240) hans += "中";
    struct Case {
        std::string segment;
        const char* extension; // of the final name
    };
    const Case cases[] = {
        {std::string(250, 'p') + ".jpg", ".jpg"},
        {encoded + ".jpg", ".jpg"},
        {hans + ".png", ".png"},
        {std::string(250, 'q') + ".JMF", ".JMF"},
        {std::string(250, 'r'), ""},
    };
    std::set<std::string> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        const std::string final =
            GetPicThread::CacheFileName("/c/", "/app/ndata.sqb", "pic_new", 1, "http://h/pics/" + c.segment);
        const std::string name = platform::paths::FileName(final);
        EXPECT_EQ(platform::paths::FolderPart(final), "/c/");
        EXPECT_LE(name.size(), platform::paths::MaxFileNameBytes);
        EXPECT_EQ(name.substr(0, 16), "ndatapic_new1" + c.segment.substr(0, 3));
        if (*c.extension) {
            EXPECT_EQ(platform::paths::Extension(name), c.extension);
        }
        const std::string temp = GetPicThread::TempFileName(final);
        EXPECT_EQ(platform::paths::FolderPart(temp), "/c/");
        EXPECT_LE(platform::paths::FileName(temp).size(), platform::paths::MaxFileNameBytes);
        EXPECT_EQ(platform::paths::Extension(temp), ".jmf");
        EXPECT_NE(platform::text::AsciiLower(temp), platform::text::AsciiLower(final));
        names.insert(final);
        names.insert(temp);
    }
    EXPECT_EQ(names.size(), 2 * std::size(cases));
}

TEST_F(GetPicThreadTest, APictureInTheCacheIsNotRequestedAndAStaleTemporaryFileIsReplaced)
{
    const std::string kept = CacheName("ndata", 1, "kept.jpg");
    WriteFile(kept, Jpeg(1));
    const std::string fresh = Jpeg(2);
    BuildCatalogue(ndata, {Row(1, Serve("pics/kept.jpg", Jpeg(99))), Row(2, Serve("pics/new.jpg", fresh))});
    WriteFile(CacheName("ndata", 2, "new.jmf"), std::string(50000, 'x')); // left by an earlier run

    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() == 2; }));
    ASSERT_TRUE(WaitUntilQuiet());
    EXPECT_EQ(RequestedTargets(1), std::vector<std::string>{"/pics/new.jpg"});
    EXPECT_TRUE(testsupport::FileHolds(kept, Jpeg(1))) << "the cached file is kept as it is";
    EXPECT_TRUE(testsupport::FileHolds(CacheName("ndata", 2, "new.jpg"), fresh));
    EXPECT_EQ(CacheListing(), (std::vector<std::string>{"ndatapic_new1kept.jpg", "ndatapic_new2new.jpg"}));
    const auto rows = ReadCatalogue(ndata);
    EXPECT_EQ(rows[0].LCLT, kept);
    EXPECT_EQ(rows[1].LCLT, CacheName("ndata", 2, "new.jpg"));
}

TEST_F(GetPicThreadTest, AFailedDownloadLeavesNoFileAndRecordsNothing)
{
    testsupport::FaultServer faults;
    faults.AddFile("cut.jpg", Jpeg(1, 40000));
    faults.AddFile("e500.jpg", Jpeg(2));
    BuildCatalogue(ndata, {Row(1, server.Url("pics/missing.jpg")), Row(2, faults.Url("cut", "cut.jpg")),
                           Row(3, faults.Url("status/500", "e500.jpg")),
                           Row(4, "http://127.0.0.1:1/refused.jpg")});
    WriteFile(CacheName("ndata", 1, "missing.jmf"), "left by an earlier run");

    OpenWindow();
    Click(ndata, "风景", "山水");
    // The records come only while the event loop runs: the scheduler's
    // synchronised calls need it.
    ASSERT_TRUE(RunLoopUntil([&] { return server.Requests().size() == 1 && faults.Requests().size() == 2; }));
    ASSERT_TRUE(WaitUntilQuiet());
    EXPECT_EQ(form->HorzImageListBox1->Count(), 0);
    EXPECT_TRUE(CacheListing().empty());
    for (const CatalogueRow& r : ReadCatalogue(ndata)) EXPECT_EQ(r.LCLT, std::nullopt) << r.ID;
}

TEST_F(GetPicThreadTest, TwoCataloguesWithTheSameIdGiveTwoFiles)
{
    BuildCatalogue(ndata, {Row(7, Serve("n/sea.jpg", Jpeg(1)))});
    BuildCatalogue(adata, {Row(7, Serve("a/sea.jpg", Jpeg(2)))});
    OpenWindow();
    // The cache folder has gone, and is named without a closing separator.
    std::filesystem::remove_all(cache);
    CacheFolder = cache.substr(0, cache.size() - 1);
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() == 1; }));
    ASSERT_TRUE(WaitUntilQuiet());
    Click(adata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() == 2; }));
    ASSERT_TRUE(WaitUntilQuiet());

    EXPECT_TRUE(testsupport::FileHolds(CacheName("ndata", 7, "sea.jpg"), Jpeg(1)));
    EXPECT_TRUE(testsupport::FileHolds(CacheName("adata", 7, "sea.jpg"), Jpeg(2)));
    EXPECT_EQ(ReadCatalogue(ndata)[0].LCLT, CacheName("ndata", 7, "sea.jpg"));
    EXPECT_EQ(ReadCatalogue(adata)[0].LCLT, CacheName("adata", 7, "sea.jpg"));
}

TEST_F(GetPicThreadTest, AUrlEndingInASlashGivesANameWithoutExtension)
{
    const std::string picture = Jpeg(1);
    server.AddFile("dir/index.html", picture);
    BuildCatalogue(ndata, {Row(5, server.Url("dir/"))});
    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return server.Requests().size() == 1; }));
    ASSERT_TRUE(WaitUntilQuiet());
    EXPECT_TRUE(testsupport::FileHolds(CacheName("ndata", 5, ""), picture));
    EXPECT_EQ(CacheListing(), std::vector<std::string>{"ndatapic_new5"});
    EXPECT_EQ(ReadCatalogue(ndata)[0].LCLT, CacheName("ndata", 5, ""));
    EXPECT_EQ(form->HorzImageListBox1->Count(), 0) << "the strip takes picture extensions only";
}

TEST_F(GetPicThreadTest, NamesFromTheCatalogueStayInsideTheCacheFolder)
{
    server.AddFile("a/index.html", Jpeg(1));
    server.AddFile("escape.jpg", Jpeg(2));
    const std::vector<std::string> urls{
        server.Url("a/"), server.Url("a/."), server.Url("a/.."), server.Url("a/%2E%2E"),
        server.Url("a%2F..%2F..%2Fescape.jpg"), server.Url("a/..%2F..%2Fescape.jpg"),
        server.Url("a/b\x01.jpg"), server.Url("a/b\n.jpg"),
    };
    std::vector<CatalogueRow> rows;
    for (std::size_t i = 0; i < urls.size(); ++i) rows.push_back(Row(static_cast<std::int64_t>(i + 1), urls[i]));
    BuildCatalogue(ndata, rows);

    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(WaitUntilQuiet());
    ASSERT_TRUE(RunLoopUntil([&] { return server.Requests().size() >= 6; }));
    StopScheduler();

    // Only plain files directly in the cache folder; nothing beside it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(cacheParent.path())) {
        SCOPED_TRACE(entry.path().string());
        if (entry.path().string() + "/" == cache) continue;
        EXPECT_TRUE(entry.is_regular_file());
        EXPECT_EQ(entry.path().parent_path().string() + "/", cache);
    }
    // The names with control characters were not even asked for.
    for (const std::string& target : RequestedTargets()) {
        SCOPED_TRACE(target);
        EXPECT_EQ(target.find("b%01"), std::string::npos);
        EXPECT_EQ(target.find("b%0A"), std::string::npos);
    }
    const auto recorded = ReadCatalogue(ndata);
    EXPECT_EQ(recorded[6].LCLT, std::nullopt);
    EXPECT_EQ(recorded[7].LCLT, std::nullopt);
    for (const CatalogueRow& r : recorded)
        if (r.LCLT) {
            EXPECT_TRUE(std::filesystem::is_regular_file(*r.LCLT)) << r.ID;
        }
}

TEST_F(GetPicThreadTest, TheSameRowHandedOutTwiceIsFetchedOnce)
{
    // Three seconds on the wire: time for two more clicks.
    const std::string slow = Jpeg(1, testsupport::ContentServer::SlowBytesPerSecond * 3 + 500);
    BuildCatalogue(ndata, {Row(1, Serve("slow/once.jpg", slow)), Row(2, "", "花卉")});

    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return ActiveDownloads == 1; }));
    Click(ndata, "风景", "花卉");
    ASSERT_TRUE(RunLoopUntil([&] { return !scheduler->Busy; }));
    ASSERT_EQ(ActiveDownloads, 1) << "the first download is still running";
    // Back to the first category: its row has no local path yet and is
    // handed out again while the first job still fetches it.
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() == 1; }));
    ASSERT_TRUE(WaitUntilQuiet());

    EXPECT_EQ(server.Requests(1).size(), 1u);
    EXPECT_TRUE(testsupport::FileHolds(CacheName("ndata", 1, "once.jpg"), slow));
    EXPECT_EQ(CacheListing(), std::vector<std::string>{"ndatapic_new1once.jpg"});
    EXPECT_EQ(ReadCatalogue(ndata)[0].LCLT, CacheName("ndata", 1, "once.jpg"));
    EXPECT_EQ(form->HorzImageListBox1->Count(), 1);
}

// A final name of the longest length a file name may have, whose ".jmf"
// name would be longer (its extension is shorter than ".jmf", so the strip
// takes no such file): the picture is fetched and recorded.
TEST_F(GetPicThreadTest, APictureWhoseNameFitsIsFetchedWhateverItsTemporarysLength)
{
    const std::string segment =
        std::string(platform::paths::MaxFileNameBytes - std::string("ndatapic_new1").size() - 2, 'q') + ".x";
    BuildCatalogue(ndata, {Row(1, Serve("pics/" + segment, Jpeg(1)))});
    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(WaitUntilQuiet());
    const std::string file = CacheName("ndata", 1, segment);
    EXPECT_EQ(platform::paths::FileName(file).size(), platform::paths::MaxFileNameBytes);
    EXPECT_TRUE(testsupport::FileHolds(file, Jpeg(1)));
    EXPECT_EQ(ReadCatalogue(ndata)[0].LCLT, file);
    EXPECT_EQ(CacheListing(), std::vector<std::string>{platform::paths::FileName(file)});
}

// A URL that names no file (nothing but its authority, or a query after it)
// is refused with one line and never requested, whatever its user info
// holds: its password is in no file name, no catalogue column and no line.
TEST_F(GetPicThreadTest, AUrlThatNamesNoFileIsRefusedAndItsPasswordGoesNowhere)
{
    testsupport::LogCapture log;
    server.AddFile("index.html", Jpeg(1)); // what the server answers for "/"
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    BuildCatalogue(ndata, {Row(1, "http://su:Zq7%40Xk9@" + host), Row(2, "http://su:Zq7%40Xk9@" + host + "?x.jpg"),
                           Row(3, "http://u1:Zq7/Xk9@" + host),
                           Row(4, "http://su:Zq7%40Xk9@" + host + "/" + "pics/ok.jpg")});
    server.AddFile("pics/ok.jpg", Jpeg(2));

    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() >= 1; }));
    ASSERT_TRUE(WaitUntilQuiet());

    EXPECT_EQ(StripFiles(), std::vector<std::string>{CacheName("ndata", 4, "ok.jpg")});
    EXPECT_EQ(RequestedTargets(1), std::vector<std::string>{"/pics/ok.jpg"});
    EXPECT_EQ(CacheListing(), std::vector<std::string>{"ndatapic_new4ok.jpg"});
    const auto rows = ReadCatalogue(ndata);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rows[i].LCLT, std::nullopt) << rows[i].ID;
    EXPECT_EQ(rows[3].LCLT, CacheName("ndata", 4, "ok.jpg"));
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(log.Count("mirvex.pictures", {"row " + std::to_string(id) + " ", "not fetched"}), 1u) << id;
    EXPECT_FALSE(log.Has("mirvex.http", {})) << "no request failed";
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.text.find("Zq7"), std::string::npos) << line.category << ": " << line.text;
        EXPECT_EQ(line.text.find("Xk9"), std::string::npos) << line.category << ": " << line.text;
    }
}

// A picture whose last segment is too long for a file name (in letters, in
// percent-encoded Chinese) is stored under its fitted name, recorded as
// written and shown. At the next start the new catalogue holds no local
// paths: the picture is found under the same name, without a request.
TEST_F(GetPicThreadTest, APictureWithALongNameIsKeptUnderItsFittedNameAndFoundAgain)
{
    std::string encoded, hans;
    for (int i = 0; i < 30; ++i) {
        encoded += "%E4%B8%AD";
        hans += "中";
    }
    const std::string letters(250, 'p');
    server.AddFile("pics/" + letters + ".jpg", Jpeg(1));
    server.AddFile("pics/" + hans + ".jpg", Jpeg(2)); // nginx decodes the request's name
    const std::vector<CatalogueRow> catalogue{Row(1, server.Url("pics/" + letters + ".jpg")),
                                              Row(2, server.Url("pics/" + encoded + ".jpg"))};
    BuildCatalogue(ndata, catalogue);

    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() == 2; }));
    ASSERT_TRUE(WaitUntilQuiet());
    EXPECT_EQ(RequestedTargets(2).size(), 2u);
    std::vector<std::string> files;
    for (const CatalogueRow& r : ReadCatalogue(ndata)) {
        SCOPED_TRACE(r.ID);
        ASSERT_TRUE(r.LCLT);
        const std::string name = platform::paths::FileName(*r.LCLT);
        EXPECT_EQ(platform::paths::FolderPart(*r.LCLT), cache);
        EXPECT_LE(name.size(), platform::paths::MaxFileNameBytes);
        EXPECT_EQ(name.substr(0, 16), "ndatapic_new" + std::to_string(r.ID) + (r.ID == 1 ? "ppp" : "%E4"));
        EXPECT_EQ(platform::paths::Extension(name), ".jpg");
        EXPECT_TRUE(testsupport::FileHolds(*r.LCLT, Jpeg(static_cast<int>(r.ID))));
        files.push_back(*r.LCLT);
    }
    std::vector<std::string> shown = StripFiles();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, files) << "files sorted by row ID";
    EXPECT_EQ(CacheListing().size(), 2u);

    StopScheduler();
    form.reset();
    server.ClearRequests();
    BuildCatalogue(ndata, catalogue);
    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() == 2; }));
    ASSERT_TRUE(WaitUntilQuiet());
    EXPECT_TRUE(RequestedTargets().empty());
    const auto again = ReadCatalogue(ndata);
    EXPECT_EQ(again[0].LCLT, files[0]);
    EXPECT_EQ(again[1].LCLT, files[1]);
    EXPECT_EQ(CacheListing().size(), 2u);
}

// A download whose final name cannot be taken (a folder stands there): the
// row is not recorded, its picture does not join the strip, and the job ends
// all the same, so the next row is served.
TEST_F(GetPicThreadTest, ARenameThatCannotSucceedStillEndsTheJob)
{
    const std::string blocked = CacheName("ndata", 1, "r1.jpg");
    std::filesystem::create_directories(blocked);
    WriteFile(blocked + "/inside", "x");
    BuildCatalogue(ndata, {Row(1, Serve("pics/r1.jpg", Jpeg(1))), Row(2, Serve("pics/r2.jpg", Jpeg(2)))});
    OpenWindow();
    Click(ndata, "风景", "山水");
    ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() == 1; }, std::chrono::seconds(30)));
    ASSERT_TRUE(WaitUntilQuiet());
    EXPECT_EQ(StripFiles(), std::vector<std::string>{CacheName("ndata", 2, "r2.jpg")});
    EXPECT_EQ(ReadCatalogue(ndata)[0].LCLT, std::nullopt);
    EXPECT_EQ(ReadCatalogue(ndata)[1].LCLT, CacheName("ndata", 2, "r2.jpg"));
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    EXPECT_EQ(ActiveDownloads, 0);
}

// Each job, whatever its end, is reported to the owner once the worker is
// free again; a picture goes to the owner's window only while that window
// shows the job's category; the end of the body and the freeing are reported
// in that order, the first with the worker itself.
TEST_F(LonePictureWorkerTest, AWorkerReportsToTheOwnerItWasGiven)
{
    const std::string shown = Jpeg(1);
    const std::string unseen = Jpeg(2);
    BuildCatalogue(ndata, {Row(1, Serve("pics/shown.jpg", shown)), Row(2, Serve("pics/unseen.jpg", unseen)),
                           Row(3, server.Url("pics/missing.jpg"))});
    PictureWindow window;
    NoticeTaker owner(&window);
    auto* worker = platform::Thread::Create<GetPicThread>(&owner, std::make_shared<Catalogue>());

    struct Case {
        std::int64_t id;
        const char* url;
        bool windowShows;
        const char* file; // the cache file and the recorded path; "" for none
        std::size_t windowHolds; // pictures in the window after the job
    };
    const Case cases[] = {
        {1, "pics/shown.jpg", true, "shown.jpg", 1},
        {2, "pics/unseen.jpg", false, "unseen.jpg", 1},
        {3, "pics/missing.jpg", true, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        window.shows = c.windowShows;
        const int done = owner.jobsDone;
        ASSERT_FALSE(worker->Busy);
        worker->SetPicture(server.Url(c.url), "第" + std::to_string(c.id) + "张", c.id, "pic_new");
        worker->StartJob(ndata, "pic_new", "风景", "山水", "");
        ASSERT_TRUE(RunLoopUntil([&] { return owner.jobsDone == done + 1; }));
        EXPECT_FALSE(worker->Busy);
        EXPECT_EQ(ActiveDownloads, 0);
        const std::optional<std::string> recorded = ReadCatalogue(ndata)[static_cast<std::size_t>(c.id - 1)].LCLT;
        if (*c.file) {
            EXPECT_EQ(recorded, CacheName("ndata", c.id, c.file));
        } else {
            EXPECT_EQ(recorded, std::nullopt);
        }
        EXPECT_EQ(window.pictures.size(), c.windowHolds);
    }
    EXPECT_EQ(window.pictures,
              (std::vector<std::pair<std::string, std::string>>{{"第1张", CacheName("ndata", 1, "shown.jpg")}}));
    EXPECT_TRUE(testsupport::FileHolds(CacheName("ndata", 1, "shown.jpg"), shown));
    EXPECT_TRUE(testsupport::FileHolds(CacheName("ndata", 2, "unseen.jpg"), unseen));
    EXPECT_EQ(CacheListing(), (std::vector<std::string>{"ndatapic_new1shown.jpg", "ndatapic_new2unseen.jpg"}));

    worker->Terminate();
    worker->JobEvent.Set();
    ASSERT_TRUE(RunLoopUntil([&] { return owner.gone.load(); }));
    EXPECT_EQ(owner.ended, worker);
    EXPECT_TRUE(owner.endedBeforeGone);
    EXPECT_EQ(owner.jobsDone, 3) << "an ending worker takes no job";
    EXPECT_TRUE(window.messages.empty());
}
