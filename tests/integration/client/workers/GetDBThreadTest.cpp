#include "workers/UnitGetDBThread.h"

#include "CatalogueBuilder.h"
#include "ContentServer.h"
#include "FaultServer.h"
#include "LogCapture.h"
#include "LzariPacker.h"
#include "TestSupport.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "store/Tsdatabase.h"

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

TEST_F(GetDBThreadTest, FivePartDownloadAsksForTheFiveRangesAndJoinsThem)
{
    TempDir source;
    const std::string database = MakeCatalogue(source, "adata.sqb", 2000);
    const std::string packed = testsupport::PackLzari(database);
    server.AddFile("corvale/adata.rar", packed);
    WriteFile(app / "adata.td13", std::string(packed.size(), 'x')); // left by an earlier start

    Outcome outcome;
    RunDownload(outcome, server.Url("corvale/adata.rar"), app / "adata.sqb", true);

    EXPECT_EQ(outcome.readyCalls, 1);
    EXPECT_EQ(testsupport::ReadCatalogue(app / "adata.sqb").size(), 2000u);
    for (const char* left : {"adata.td1", "adata.td11", "adata.td12", "adata.td13", "adata.td14",
                             "adata.td15", "adata.td2"})
        EXPECT_FALSE(files::FileExists(app / left)) << left;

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

TEST_F(GetDBThreadTest, RangesFor1003Bytes)
{
    std::string content;
    for (int i = 0; i < 1003; ++i) content += static_cast<char>('a' + i % 26);
    server.AddFile("f.bin", content);
    GetDBThread thread(nullptr, server.Url("f.bin"), app / "x.sqb", true); // never started
    ASSERT_TRUE(thread.DownloadInParts(server.Url("f.bin"), app / "x.td1"));
    EXPECT_EQ(ReadFile(app / "x.td1"), content);

    std::multiset<std::string> ranges;
    for (const auto& r : server.Requests(6)) if (r.Method == "GET") ranges.insert(r.Range);
    EXPECT_EQ(ranges, (std::multiset<std::string>{"bytes=0-199", "bytes=200-399", "bytes=400-599",
                                                  "bytes=600-799", "bytes=800-1003"}));
}

TEST(GetDBThreadFaults, LengthlessHeadStillInstallsTheRightDatabase)
{
    // Without a length every part asks for everything (the end -1 goes out
    // unsigned; the fifth sends no range) and this server sends the whole
    // file each time: the joined file holds it five times, and the decode,
    // which stops at the stored length, still installs the right database.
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
        for (int n = 1; n <= 5; ++n)
            EXPECT_FALSE(files::FileExists(app / ("adata.td1" + std::to_string(n)))) << c.name;
        EXPECT_FALSE(files::FileExists(app / "adata.td1")) << c.name;
        EXPECT_FALSE(files::FileExists(app / "adata.td2")) << c.name;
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

// A part whose file is created but cannot take the whole body (the file size
// limit stands in for a full disk) is deleted; one whose file cannot be
// created leaves what stands there alone.
TEST(GetDBThreadFaults, APartThatFailsWhileWritingLeavesNoFile)
{
    FaultServer server;
    server.AddFile("x.rar", std::string(64 * 1024, 'p'));
    TempDir dir;
    std::filesystem::create_directory(dir / "taken");
    struct Case {
        const char* name;
        std::string partFile;
        bool exists; // afterwards
    };
    const Case cases[] = {
        {"write fails", dir / "adata.td11", false},
        {"cannot be created", dir / "taken", true},
    };
    auto* worker = platform::Thread::Create<MulThreadGet>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool done = false;
        {
            const testsupport::FileSizeLimit diskFull(4096);
            worker->SetRange(server.Url("ok", "x.rar"), c.partFile, 0, -1);
            done = worker->DoneEvent.Wait(std::chrono::seconds(30));
        }
        ASSERT_TRUE(done);
        EXPECT_FALSE(worker->Ok);
        EXPECT_EQ(std::filesystem::exists(c.partFile), c.exists);
    }
    worker->Stop();
}
