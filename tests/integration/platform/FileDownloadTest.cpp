// FileDownload, the one way a file comes from the network, against nginx and
// the scripted fault server on 127.0.0.1: the target changes only to a whole
// download, and no temporary outlives a failure.
#include "platform/FileDownload.h"

#include "ContentServer.h"
#include "FaultServer.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

using platform::DownloadFile;
using platform::FileDownload;
using platform::HttpClient;
using platform::HttpError;
using testsupport::ContentServer;
using testsupport::FaultServer;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The names in a folder, sorted.
std::vector<std::string> Listing(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : platform::files::ListFolder(dir.path())) names.push_back(entry.Name);
    return names;
}

class FileDownloadTest : public ::testing::Test {
protected:
    FileDownloadTest()
    {
        platform::HttpTimeouts quick;
        quick.Stall = std::chrono::milliseconds(500);
        HttpClient::SetDefaultTimeouts(quick);
    }
    ~FileDownloadTest() override { HttpClient::SetDefaultTimeouts({}); }

    ContentServer nginx;
    FaultServer faults;
    TempDir dir;
};

} // namespace

TEST(FileDownloadNames, TheTemporaryIsAHiddenNameBesideTheTarget)
{
    EXPECT_EQ(FileDownload::TemporaryName("/c/ndata12b.mp3"), "/c/.ndata12b.mp3.mxpart");
    EXPECT_EQ(FileDownload::TemporaryName("sp.jpg"), ".sp.jpg.mxpart");
    EXPECT_EQ(FileDownload(std::string("/app/Mirvex.new"), "/app/mirvex.etd").Temporary(), "/app/mirvex.etd");
    for (const char* name : {".ndata12b.mp3.mxpart", ".SP.JPG.MXPART", ".x.mxpart"})
        EXPECT_TRUE(FileDownload::IsTemporaryName(name)) << name;
    for (const char* name : {"ndata12b.mp3", "x.mxpart", ".mxpart", "..mxpart.jpg", ".x.mxpart.mp3", ""})
        EXPECT_FALSE(FileDownload::IsTemporaryName(name)) << name;
}

TEST_F(FileDownloadTest, AWholeDownloadReplacesTheTargetAndLeavesNoTemporary)
{
    const std::string data = RandomBytes(200000, 1);
    nginx.AddFile("song.mp3", data);
    WriteFile(dir / "Song.MP3", "the old song");
    // Left by a killed earlier run: never part of a new download.
    WriteFile(dir / ".song.mp3.mxpart", std::string(300000, 'x'));
    HttpClient client;
    const auto result = DownloadFile(client, nginx.Url("song.mp3"), dir / "song.mp3", 1 << 20);
    ASSERT_TRUE(result) << result.Message;
    // The file that matches ignoring case is the one replaced.
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"Song.MP3"});
    EXPECT_TRUE(testsupport::FileHolds(dir / "Song.MP3", data));
}

// Whatever goes wrong, the target keeps its bytes and no temporary stays.
TEST_F(FileDownloadTest, AFailedTransferLeavesTheTargetAsItWas)
{
    const std::string data = RandomBytes(100000, 2);
    faults.AddFile("f.bin", data);
    nginx.AddFile("f.bin", data);
    const std::uint64_t limit = data.size() + 1;
    struct Case {
        const char* what;
        std::string url;
        std::uint64_t maxBytes;
        HttpError error;
    } cases[] = {
        {"cut short", faults.Url("cut", "f.bin"), limit, HttpError::Transfer},
        {"stalled", faults.Url("stallbody", "f.bin"), limit, HttpError::TimedOut},
        {"404", faults.Url("status/404", "f.bin"), limit, HttpError::Status},
        {"over the limit, announced", nginx.Url("f.bin"), data.size() - 1, HttpError::TooLarge},
        {"over the limit, endless", faults.Url("endless", "f.bin"), limit, HttpError::TooLarge},
        {"refused connection", "http://127.0.0.1:1/f.bin", limit, HttpError::Connect},
        {"no http URL", "ftp://127.0.0.1/f.bin", limit, HttpError::BadUrl},
    };
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "sp.jpg", "the old picture");
        const auto result = DownloadFile(client, c.url, dir / "sp.jpg", c.maxBytes);
        EXPECT_EQ(result.Error, c.error) << result.Message;
        EXPECT_EQ(ReadFile(dir / "sp.jpg"), "the old picture");
        EXPECT_EQ(Listing(dir), std::vector<std::string>{"sp.jpg"});
    }
}

// A temporary that cannot be created fails before anything is sent; one
// that cannot take the whole body (the file size limit stands in for a full
// disk) goes.
TEST_F(FileDownloadTest, ATemporaryThatCannotBeWrittenFails)
{
    faults.AddFile("f.bin", std::string(64 * 1024, 'p'));
    HttpClient client;
    testsupport::LogCapture log;
    const auto missing = DownloadFile(client, faults.Url("ok", "f.bin"), dir / "missing/f.bin", 0);
    EXPECT_EQ(missing.Error, HttpError::TargetFile);
    EXPECT_TRUE(log.Has("mirvex.http", {"not started", "cannot create"}));
    EXPECT_TRUE(faults.Requests(0, std::chrono::milliseconds(0)).empty());

    WriteFile(dir / "f.bin", "old");
    platform::HttpResult full;
    {
        const testsupport::FileSizeLimit diskFull(4096);
        full = DownloadFile(client, faults.Url("ok", "f.bin"), dir / "f.bin", 0);
    }
    EXPECT_EQ(full.Error, HttpError::TargetWrite) << full.Message;
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"f.bin"});
    EXPECT_EQ(ReadFile(dir / "f.bin"), "old");
}

TEST_F(FileDownloadTest, ACommitThatMayNotReplaceLeavesAnExistingTarget)
{
    nginx.AddFile("update", "new updater");
    WriteFile(dir / "update2", "a file of that name");
    HttpClient client;
    {
        FileDownload download(dir / "update2", dir / "update.ex~");
        ASSERT_TRUE(download.Get(client, nginx.Url("update"), 0));
        EXPECT_EQ(ReadFile(dir / "update.ex~"), "new updater");
        EXPECT_FALSE(download.Commit(false));
    }
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"update2"});
    EXPECT_EQ(ReadFile(dir / "update2"), "a file of that name");
    {
        FileDownload download(dir / "update3", dir / "update.ex~");
        ASSERT_TRUE(download.Get(client, nginx.Url("update"), 0));
        EXPECT_TRUE(download.Commit(false));
    }
    EXPECT_EQ(ReadFile(dir / "update3"), "new updater");
}

// A download the caller keeps (a catalogue's download, for the decode) stays
// as its temporary; one neither kept nor committed goes with the object, also
// one that the caller filled itself.
TEST_F(FileDownloadTest, AKeptTemporaryStaysAndAnAbandonedOneGoes)
{
    const std::string data = RandomBytes(1003, 3);
    nginx.AddFile("adata.rar", data);
    HttpClient client;
    {
        FileDownload kept(dir / "adata.sqb", dir / "adata.td1");
        ASSERT_TRUE(kept.Get(client, nginx.Url("adata.rar"), 0));
        kept.Keep();
        FileDownload abandoned(dir / "ndata.sqb", dir / "ndata.td1");
        ASSERT_TRUE(abandoned.Get(client, nginx.Url("adata.rar"), 0));
        FileDownload filled(dir / "x.sqb", dir / "x.td1");
        const int fd = filled.Create();
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(client.GetRange(nginx.Url("adata.rar"), fd, 800, 1003, data.size()));
    }
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"adata.td1"});
    EXPECT_TRUE(testsupport::FileHolds(dir / "adata.td1", data));
}
