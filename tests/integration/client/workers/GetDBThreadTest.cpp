#include "workers/UnitGetDBThread.h"

#include "CatalogueBuilder.h"
#include "CatalogueReader.h"
#include "ContentServer.h"
#include "FaultServer.h"
#include "LogCapture.h"
#include "LzariPacker.h"
#include "TestSupport.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "shared/ProgramFiles.h"
#include "store/Tsdatabase.h"
#include "workers/DownloadLimits.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <set>

using testsupport::CatalogueRow;
using testsupport::ContentServer;
using testsupport::FaultServer;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace files = platform::files;

namespace {

// What one download thread did, observed from outside.
struct Outcome {
    std::atomic<bool> ended{false};
    std::atomic<int> readyCalls{0};
    std::atomic<bool> readyOnUiThread{false};
    std::string databaseAtReady; // the database's bytes when DatabaseReady ran
};

// A download thread whose window call is recorded instead of building a tree.
class RecordingGetDBThread : public GetDBThread {
public:
    RecordingGetDBThread(Outcome& outcome, std::string url, std::string localFile, bool multiPart)
        : GetDBThread(nullptr, std::move(url), std::move(localFile), multiPart), outcome_(outcome)
    {
    }
    ~RecordingGetDBThread() override { outcome_.ended = true; }

protected:
    void DatabaseReady() override
    {
        outcome_.readyOnUiThread = QThread::currentThread() == qApp->thread();
        outcome_.databaseAtReady = ReadFile(LocalFile);
        ++outcome_.readyCalls;
    }

private:
    Outcome& outcome_;
};

// Runs one download to its end while the UI thread serves its calls.
void RunDownload(Outcome& outcome, const std::string& url, const std::string& localFile,
                 bool multiPart)
{
    platform::Thread::Create<RecordingGetDBThread>(outcome, url, localFile, multiPart);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return outcome.ended.load(); }, std::chrono::seconds(30)));
}

// The names in a folder, in byte order.
std::vector<std::string> Listing(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string MakeCatalogue(const TempDir& dir, const std::string& name, int rows)
{
    std::vector<CatalogueRow> content;
    for (int i = 1; i <= rows; ++i) {
        CatalogueRow row;
        row.ID = i;
        row.T1 = "风景";
        row.T2 = "山水" + std::to_string(i % 7);
        row.KT = "第" + std::to_string(i) + "张图片的说明";
        row.URLT = "http://127.0.0.1/pics/" + std::to_string(i) + ".jpg";
        content.push_back(row);
    }
    testsupport::BuildCatalogue(dir / name, content);
    return ReadFile(dir / name);
}

class GetDBThreadTest : public ::testing::Test {
protected:
    ContentServer server;
    TempDir app; // the program folder
};

} // namespace

TEST_F(GetDBThreadTest, PlainDownloadInstallsTheDecodedDatabase)
{
    TempDir source;
    const std::string database = MakeCatalogue(source, "ndata.sqb", 300);
    server.AddFile("corvale/ndata.rar", testsupport::PackLzari(database));
    WriteFile(app / "ndata.sqb", "the older database");

    Outcome outcome;
    RunDownload(outcome, server.Url("corvale/ndata.rar"), app / "ndata.sqb", false);

    EXPECT_EQ(outcome.readyCalls, 1);
    EXPECT_TRUE(outcome.readyOnUiThread);
    EXPECT_EQ(outcome.databaseAtReady.substr(0, database.size()), database);
    EXPECT_EQ(testsupport::ReadCatalogue(app / "ndata.sqb").size(), 300u);
    EXPECT_FALSE(files::FileExists(app / "ndata.td1"));
    EXPECT_FALSE(files::FileExists(app / "ndata.td2"));

    const auto requests = server.Requests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].Range, "");
}

TEST_F(GetDBThreadTest, FivePartDownloadAsksForTheFiveRangesAndWritesThemIntoOneFile)
{
    TempDir source;
    const std::string database = MakeCatalogue(source, "adata.sqb", 2000);
    const std::string packed = testsupport::PackLzari(database);
    server.AddFile("corvale/adata.rar", packed);
    WriteFile(app / "adata.sqb", "the older database");
    WriteFile(app / "adata.td1", std::string(packed.size() * 2, 'x')); // left by an earlier start

    Outcome outcome;
    RunDownload(outcome, server.Url("corvale/adata.rar"), app / "adata.sqb", true);

    EXPECT_EQ(outcome.readyCalls, 1);
    EXPECT_EQ(testsupport::ReadCatalogue(app / "adata.sqb").size(), 2000u);
    EXPECT_EQ(Listing(app), std::vector<std::string>{"adata.sqb"}) << "no part files, no temporaries";

    const auto requests = server.Requests(6);
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].Method, "HEAD");
    const auto L = static_cast<std::int32_t>(packed.size());
    const std::int32_t P = L / 5;
    std::multiset<std::string> ranges, expected;
    for (std::size_t i = 1; i < requests.size(); ++i) ranges.insert(requests[i].Range);
    for (int n = 1; n <= 5; ++n)
        expected.insert("bytes=" + std::to_string((n - 1) * P) + "-" +
                        std::to_string(n == 5 ? L : n * P - 1));
    EXPECT_EQ(ranges, expected);
}

// The download is created afresh: what an earlier start left under its name
// (here longer than the file) is gone, and the five ranges fill it exactly.
TEST_F(GetDBThreadTest, RangesFor1003Bytes)
{
    std::string content;
    for (int i = 0; i < 1003; ++i) content += static_cast<char>('a' + i % 26);
    server.AddFile("f.bin", content);
    WriteFile(app / "x.td1", std::string(2000, 'x'));
    GetDBThread thread(nullptr, server.Url("f.bin"), app / "x.sqb", true); // never started
    std::string td1 = app / "x.td1";
    ASSERT_TRUE(thread.DownloadInParts(server.Url("f.bin"), td1));
    EXPECT_EQ(td1, app / "x.td1");
    EXPECT_EQ(ReadFile(td1), content);

    std::multiset<std::string> ranges;
    for (const auto& r : server.Requests(6)) if (r.Method == "GET") ranges.insert(r.Range);
    EXPECT_EQ(ranges, (std::multiset<std::string>{"bytes=0-199", "bytes=200-399", "bytes=400-599",
                                                  "bytes=600-799", "bytes=800-1003"}));
}

// The length the HEAD reports is held against the catalogue limit before
// any range is asked for.
TEST_F(GetDBThreadTest, ALengthOverTheLimitIsRefusedBeforeAnyRangeIsAsked)
{
    server.AddFile("big.rar", std::string(5000, 'b'));
    DownloadLimits limits;
    limits.Catalogue = 4999;
    SetDownloadLimits(limits);
    testsupport::LogCapture log;
    GetDBThread thread(nullptr, server.Url("big.rar"), app / "adata.sqb", true); // never started
    std::string td1 = app / "adata.td1";
    const bool ok = thread.DownloadInParts(server.Url("big.rar"), td1);
    SetDownloadLimits({});
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.Has("mirvex.http", {"not downloaded", "5000", "larger than", "4999"}));
    EXPECT_EQ(Listing(app), std::vector<std::string>{});
    const auto requests = server.Requests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "HEAD");
}

TEST(GetDBThreadFaults, LengthlessHeadStillInstallsTheRightDatabase)
{
    // Without a length every part asks for everything (the end -1 goes out
    // unsigned; the fifth sends no range) and this server sends the whole
    // file each time: each reply goes to the file's own offsets, and the
    // right database is installed.
    FaultServer server;
    TempDir source, app;
    const std::string database = MakeCatalogue(source, "adata.sqb", 50);
    server.AddFile("adata.rar", testsupport::PackLzari(database));

    Outcome outcome;
    RunDownload(outcome, server.Url("nolength", "adata.rar"), app / "adata.sqb", true);

    EXPECT_EQ(outcome.readyCalls, 1);
    EXPECT_EQ(ReadFile(app / "adata.sqb").substr(0, database.size()), database);
    std::multiset<std::string> ranges;
    for (const auto& r : server.Requests(6)) if (r.Method == "GET") ranges.insert(r.Header("Range"));
    EXPECT_EQ(ranges, (std::multiset<std::string>{"", "bytes=0-4294967295", "bytes=0-4294967295",
                                                  "bytes=0-4294967295", "bytes=0-4294967295"}));
}

// Replies to the five ranges that are not what was asked for. A server that
// ignores ranges sends the whole file to each, each range is taken from it,
// and the right database is installed. A reply of other bytes, or with a
// body longer or shorter than its range, fails its part and so the download:
// the older database stays byte for byte, the categories come from it, no
// temporary stays, and each failed part leaves its line.
TEST(GetDBThreadFaults, RangeRepliesAreCheckedBeforeAnyByteIsWritten)
{
    FaultServer server;
    TempDir source;
    const std::string database = MakeCatalogue(source, "adata.sqb", 300);
    const std::string older = MakeCatalogue(source, "older.sqb", 20);
    server.AddFile("adata.rar", testsupport::PackLzari(database));
    struct Case {
        const char* mode;
        bool installs;
    } cases[] = {{"norange", true}, {"rangeshifted", false}, {"rangelonger", false}, {"rangeshorter", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir app;
        WriteFile(app / "adata.sqb", older);
        server.ClearRequests();
        testsupport::LogCapture log;
        Outcome outcome;
        RunDownload(outcome, server.Url(c.mode, "adata.rar"), app / "adata.sqb", true);
        EXPECT_EQ(outcome.readyCalls, 1);
        EXPECT_EQ(Listing(app), std::vector<std::string>{"adata.sqb"});
        if (c.installs) {
            EXPECT_TRUE(ReadFile(app / "adata.sqb").substr(0, database.size()) == database);
            EXPECT_EQ(log.Count("mirvex.http", {}), 0u);
            continue;
        }
        EXPECT_TRUE(ReadFile(app / "adata.sqb") == older);
        // The fifth range reaches past the file's end, where a longer body
        // has nothing to add: that one part arrives right.
        const std::size_t failed = std::string(c.mode) == "rangelonger" ? 4u : 5u;
        EXPECT_EQ(log.Count("mirvex.http", {"GET", "failed"}), failed);
    }
}

TEST(GetDBThreadFaults, FailedDownloadFallsBackToTheOlderDatabase)
{
    FaultServer server;
    server.AddFile("x.rar", std::string(5000, 'p'));
    struct Case {
        const char* name;
        std::string url;
        bool multiPart;
        bool older;
        int readyCalls;
    };
    const Case cases[] = {
        {"404 with an older file", server.Url("status/404", "x.rar"), false, true, 1},
        {"404 without an older file", server.Url("status/404", "x.rar"), false, false, 0},
        {"cut parts with an older file", server.Url("cut", "x.rar"), true, true, 1},
        {"refused HEAD with an older file", "http://127.0.0.1:1/x.rar", true, true, 1},
        {"empty URL although an older file exists", "", false, true, 0},
    };
    for (const auto& c : cases) {
        TempDir app;
        if (c.older) WriteFile(app / "adata.sqb", "older");
        Outcome outcome;
        RunDownload(outcome, c.url, app / "adata.sqb", c.multiPart);
        EXPECT_EQ(outcome.readyCalls, c.readyCalls) << c.name;
        if (c.older) {
            EXPECT_EQ(ReadFile(app / "adata.sqb"), "older") << c.name;
        }
        EXPECT_EQ(Listing(app), c.older ? std::vector<std::string>{"adata.sqb"} : std::vector<std::string>{})
            << c.name << ": no temporary stays";
    }
}

// The database cannot be replaced (a folder of that name stands there): the
// install fails, says so, and leaves none of its files; with no older
// database there is nothing to build the categories from.
TEST_F(GetDBThreadTest, AnInstallWhoseRenameFailsReportsFailure)
{
    TempDir source;
    server.AddFile("corvale/ndata.rar", testsupport::PackLzari(MakeCatalogue(source, "ndata.sqb", 20)));
    std::filesystem::create_directories(app / "ndata.sqb/taken");
    testsupport::LogCapture log;
    Outcome outcome;
    RunDownload(outcome, server.Url("corvale/ndata.rar"), app / "ndata.sqb", false);
    EXPECT_EQ(outcome.readyCalls, 0);
    EXPECT_TRUE(log.Has("mirvex.db", {"could not replace", "older database stays"}));
    EXPECT_TRUE(std::filesystem::is_directory(app / "ndata.sqb/taken"));
    for (const char* left : {"ndata.td1", "ndata.td2"}) EXPECT_FALSE(files::FileExists(app / left)) << left;
}

// A crash in the middle of a write to the older database left its journal
// beside it, which SQLite would play back into whatever file stands under
// the database's name next. The install removes it before the new catalogue
// takes that name: the new catalogue arrives intact.
TEST_F(GetDBThreadTest, AJournalThatACrashLeftBesideTheOlderDatabaseIsNotPlayedIntoTheNewOne)
{
    TempDir source;
    const std::string older = MakeCatalogue(source, "older.sqb", 300);
    WriteFile(app / "ndata.sqb", older);
    testsupport::CatalogueReader::CrashWhileWriting(app / "ndata.sqb");
    ASSERT_TRUE(files::FileExists(app / "ndata.sqb-journal"));
    ASSERT_GT(std::filesystem::file_size(app / "ndata.sqb-journal"), 0u);
    ASSERT_FALSE(ReadFile(app / "ndata.sqb") == older) << "the crash left the older file half-written";
    server.AddFile("corvale/ndata.rar", testsupport::PackLzari(MakeCatalogue(source, "ndata.sqb", 200)));

    Outcome outcome;
    RunDownload(outcome, server.Url("corvale/ndata.rar"), app / "ndata.sqb", false);

    EXPECT_EQ(outcome.readyCalls, 1);
    EXPECT_EQ(Listing(app), std::vector<std::string>{"ndata.sqb"}) << "the journal is gone";
    {
        // The program's own connection, which may write and so would play a
        // journal back.
        TSDatabase db;
        ASSERT_TRUE(db.Open(app / "ndata.sqb"));
        TSRecordset check(&db);
        ASSERT_TRUE(check.Query("PRAGMA integrity_check"));
        EXPECT_EQ(check.FieldText("integrity_check"), "ok");
    }
    EXPECT_EQ(testsupport::ReadCatalogue(app / "ndata.sqb"), testsupport::ReadCatalogue(source / "ndata.sqb"));
}

// A journal that cannot be removed keeps the new catalogue out: the older
// database stays as it is (with the journal that belongs to it), the
// categories come from it, and the reason is in the log.
TEST_F(GetDBThreadTest, AJournalThatCannotBeRemovedKeepsTheOlderDatabase)
{
    TempDir source;
    const std::string older = MakeCatalogue(source, "older.sqb", 20);
    WriteFile(app / "ndata.sqb", older);
    std::filesystem::create_directories(app / "ndata.sqb-journal/taken");
    server.AddFile("corvale/ndata.rar", testsupport::PackLzari(MakeCatalogue(source, "ndata.sqb", 30)));

    testsupport::LogCapture log;
    Outcome outcome;
    RunDownload(outcome, server.Url("corvale/ndata.rar"), app / "ndata.sqb", false);

    EXPECT_EQ(outcome.readyCalls, 1);
    EXPECT_TRUE(outcome.databaseAtReady == older);
    EXPECT_EQ(Listing(app), (std::vector<std::string>{"ndata.sqb", "ndata.sqb-journal"}));
    EXPECT_EQ(log.Count("mirvex.db", {"ndata.sqb-journal", "cannot be removed", "older database stays"}), 1u);
}

TEST_F(GetDBThreadTest, APayloadThatIsNoCatalogueLeavesTheOlderDatabaseInstalledAndUsed)
{
    TempDir source;
    const std::string older = MakeCatalogue(source, "older.sqb", 20);
    {
        // A whole database, but no catalogue.
        TSDatabase db;
        ASSERT_TRUE(db.Open(source / "other.sqb"));
        TSRecordset rs(&db);
        ASSERT_TRUE(rs.Query("CREATE TABLE pic_old (ID INTEGER PRIMARY KEY, T1 TEXT)"));
    }
    const std::string otherTable = ReadFile(source / "other.sqb");
    std::string broken = older;
    std::fill(broken.begin() + 4096, broken.begin() + 4096 + 100, '\x5A'); // a b-tree page's header

    struct Case {
        const char* name;
        std::string payload;
        std::vector<std::string> reason;
    };
    const Case cases[] = {
        {"fewer than 4 bytes", "abc", {"not decoded", "Read Error"}},
        {"a captive portal's page", "<!DOCTYPE html><html><body>Please log in</body></html>\n",
         {"not decoded", "Length Error"}},
        {"FF FF FF FF", std::string(4, '\xFF'), {"not decoded", "Length Error"}},
        {"bytes that are no database", std::string("\x40\0\0\0not a catalogue", 19),
         {"not installed", "not a database"}},
        {"an empty database", testsupport::PackLzari(""), {"not installed", "no table pic_new"}},
        {"a database without the table", testsupport::PackLzari(otherTable),
         {"not installed", "no table pic_new"}},
        {"a damaged database", testsupport::PackLzari(broken), {"not installed"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "ndata.sqb", older);
        const std::string path = "bad" + std::to_string(++n) + ".rar";
        server.AddFile(path, c.payload);
        testsupport::LogCapture log;
        Outcome outcome;
        RunDownload(outcome, server.Url(path), dir / "ndata.sqb", false);
        EXPECT_EQ(outcome.readyCalls, 1) << "the categories come from the older database";
        // Compared as truth values: the bytes are binary.
        EXPECT_TRUE(outcome.databaseAtReady == older);
        EXPECT_TRUE(ReadFile(dir / "ndata.sqb") == older);
        EXPECT_TRUE(ReadFile(dir / "ndata.td1") == c.payload);
        EXPECT_TRUE(files::FileExists(dir / "ndata.td2")) << "left for a look";
        std::vector<std::string> fragments = c.reason;
        fragments.push_back("older database stays");
        EXPECT_TRUE(log.Has("mirvex.db", fragments));
    }
}

TEST_F(GetDBThreadTest, ARealCatalogueCutShortStillInstalls)
{
    TempDir source;
    const std::string database = MakeCatalogue(source, "ndata.sqb", 300);
    const std::string packed = testsupport::PackLzari(database);
    server.AddFile("cut.rar", packed.substr(0, packed.size() - 1));
    WriteFile(app / "ndata.sqb", "the older database");

    Outcome outcome;
    RunDownload(outcome, server.Url("cut.rar"), app / "ndata.sqb", false);
    EXPECT_EQ(outcome.readyCalls, 1);
    EXPECT_EQ(testsupport::ReadCatalogue(app / "ndata.sqb").size(), 300u);
}

TEST_F(GetDBThreadTest, AFailedWriteOfTheDecodedFileRemovesItAndKeepsTheOlderDatabase)
{
    // A file size limit makes the decoder's writes fail past it, as a full
    // disk does; the packed file itself stays below it.
    TempDir source;
    const std::string database = MakeCatalogue(source, "ndata.sqb", 300);
    const std::string packed = testsupport::PackLzari(database);
    const std::size_t limit = (packed.size() + database.size()) / 2;
    ASSERT_LT(packed.size() + 4096, limit);
    server.AddFile("full.rar", packed);
    WriteFile(app / "ndata.sqb", "the older database");

    testsupport::LogCapture log;
    Outcome outcome;
    {
        const testsupport::FileSizeLimit lowered(limit);
        RunDownload(outcome, server.Url("full.rar"), app / "ndata.sqb", false);
    }
    EXPECT_EQ(outcome.readyCalls, 1);
    EXPECT_EQ(ReadFile(app / "ndata.sqb"), "the older database");
    EXPECT_FALSE(files::FileExists(app / "ndata.td2")) << "the partial file is removed";
    EXPECT_TRUE(ReadFile(app / "ndata.td1") == packed);
    EXPECT_TRUE(log.Has("mirvex.db", {"not decoded", "Write Error"}));
}

// A download whose file cannot take the whole body (the file size limit
// stands in for a full disk) fails and is removed; one whose file cannot be
// created (its folder is missing) fails before any range is asked for. A
// folder that holds the download's name is left alone: the ranges go into
// another temporary beside it.
TEST(GetDBThreadFaults, ADownloadThatCannotBeWrittenFailsAndLeavesNoFile)
{
    FaultServer server;
    server.AddFile("x.rar", std::string(64 * 1024, 'p'));
    struct Case {
        const char* name;
        const char* folder; // made in the program folder first, when given
        const char* catalogue;
        std::vector<std::string> left;
        std::size_t gets;
    };
    const Case cases[] = {
        {"write fails", nullptr, "adata.sqb", {}, 5},
        {"a folder holds its name", "adata.td1", "adata.sqb", {"adata.td1"}, 5},
        {"cannot be created", nullptr, "missing/adata.sqb", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir app;
        if (c.folder) std::filesystem::create_directory(app / c.folder);
        server.ClearRequests();
        const std::string catalogue = app / c.catalogue;
        GetDBThread thread(nullptr, server.Url("ok", "x.rar"), catalogue, true); // never started
        std::string td1 = CatalogueDownloadName(catalogue);
        bool ok = true;
        {
            const testsupport::FileSizeLimit diskFull(4096);
            ok = thread.DownloadInParts(server.Url("ok", "x.rar"), td1);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(Listing(app), c.left);
        std::size_t gets = 0;
        for (const auto& r : server.Requests(c.gets + 1)) gets += r.Method == "GET";
        EXPECT_EQ(gets, c.gets);
    }
}
