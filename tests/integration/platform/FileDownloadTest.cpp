// FileDownload, the one way a file comes from the network, against nginx and
// the scripted fault server on 127.0.0.1: the target changes only to a whole
// download, and no temporary outlives a failure.
#include "platform/FileDownload.h"

#include "ContentServer.h"
#include "FaultServer.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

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
    // A name too long for the usual form gets a shorter one, still of the
    // form that a later start clears away.
    const std::string longName(platform::paths::MaxFileNameBytes, 'n');
    const std::string temporary = platform::paths::FileName(FileDownload::TemporaryName("/c/" + longName));
    EXPECT_LE(temporary.size(), platform::paths::MaxFileNameBytes);
    EXPECT_TRUE(FileDownload::IsTemporaryName(temporary)) << temporary;
}

// Every name that fits downloads, also one whose usual temporary would not.
TEST_F(FileDownloadTest, ALongNameThatFitsDownloads)
{
    const std::string data = RandomBytes(5000, 4);
    nginx.AddFile("long.mp3", data);
    HttpClient client;
    for (const std::size_t length : {platform::paths::MaxFileNameBytes - 8, platform::paths::MaxFileNameBytes - 7,
                                     platform::paths::MaxFileNameBytes}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 's') + ".mp3";
        const auto result = DownloadFile(client, nginx.Url("long.mp3"), dir / name, 0);
        ASSERT_TRUE(result) << result.Message;
        EXPECT_EQ(Listing(dir), std::vector<std::string>{name});
        EXPECT_TRUE(testsupport::FileHolds(dir / name, data));
        std::filesystem::remove(dir / name);
    }
}

// Something that is no file and is not the download's to remove (a folder
// with content) under the temporary's name, the usual one or one the caller
// names: the download goes into another temporary beside the target, and
// the folder stays as it was.
TEST_F(FileDownloadTest, AFolderUnderTheTemporarysNameIsLeftAloneAndAvoided)
{
    const std::string data = RandomBytes(3000, 5);
    nginx.AddFile("p.jpg", data);
    HttpClient client;
    for (const std::string& temporary : {std::string(), dir / "p.jmf"}) {
        SCOPED_TRACE(temporary);
        const std::string taken = temporary.empty() ? FileDownload::TemporaryName(dir / "p.jpg") : temporary;
        std::filesystem::create_directory(taken);
        WriteFile(taken + "/inside", "kept");
        testsupport::LogCapture log;
        const auto result = DownloadFile(client, nginx.Url("p.jpg"), dir / "p.jpg", 0, temporary);
        ASSERT_TRUE(result) << result.Message;
        EXPECT_TRUE(testsupport::FileHolds(dir / "p.jpg", data));
        EXPECT_EQ(ReadFile(taken + "/inside"), "kept");
        EXPECT_EQ(Listing(dir), (std::vector<std::string>{platform::paths::FileName(taken), "p.jpg"}));
        EXPECT_TRUE(log.Has("mirvex.http", {"instead", "is taken by something that is no file"}));
        std::filesystem::remove_all(taken);
        std::filesystem::remove(dir / "p.jpg");
    }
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
    // The system's own reason, in the result and in the log.
    EXPECT_NE(full.Message.find(std::strerror(EFBIG)), std::string::npos) << full.Message;
    EXPECT_TRUE(log.Has("mirvex.http", {"failed", std::strerror(EFBIG)}));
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

// A rename that fails is logged with its own reason, not that of a later
// look at the target: a temporary on another file system (shared memory
// here) cannot be renamed into the folder, and a target that exists may not
// be replaced.
TEST_F(FileDownloadTest, AFailedCommitLogsTheRenamesOwnReason)
{
    nginx.AddFile("update", "new updater");
    HttpClient client;
    const TempDir elsewhere("/dev/shm");
    struct stat here {}, there {};
    ASSERT_EQ(::stat(dir.path().c_str(), &here), 0);
    ASSERT_EQ(::stat(elsewhere.path().c_str(), &there), 0);
    ASSERT_NE(here.st_dev, there.st_dev) << "the temporary folder must not be in shared memory";
    WriteFile(dir / "taken", "a file of that name");
    struct Case {
        std::string target;
        std::string temporary;
        int error;
    } cases[] = {
        {dir / "update2", elsewhere / "update.ex~", EXDEV},
        {dir / "taken", dir / "update.ex~", EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        testsupport::LogCapture log;
        FileDownload download(c.target, c.temporary);
        ASSERT_TRUE(download.Get(client, nginx.Url("update"), 0));
        EXPECT_FALSE(download.Commit(false));
        EXPECT_TRUE(log.Has("mirvex.http", {"could not take the place of", std::strerror(c.error)}))
            << std::strerror(c.error);
    }
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"taken"});
    EXPECT_EQ(Listing(elsewhere), std::vector<std::string>{});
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
