// HttpClient against a real nginx and the scripted fault server on 127.0.0.1.
#include "platform/HttpClient.h"

#include "platform/FileDescriptor.h"
#include "platform/Log.h"

#include "ContentServer.h"
#include "FaultServer.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

using platform::HttpClient;
using platform::HttpError;
using platform::HttpTimeouts;
using testsupport::ContentServer;
using testsupport::FaultServer;
using testsupport::ReadFile;
using testsupport::RecordedRequest;
using testsupport::TempDir;
using testsupport::WriteFile;

using testsupport::RandomBytes;

namespace {

std::vector<std::string> HeaderNames(const RecordedRequest& r)
{
    std::vector<std::string> names;
    for (const auto& header : r.Headers) names.push_back(header.first);
    return names;
}

std::uint64_t FileSize(const std::string& path) { return std::filesystem::file_size(path); }

int NewFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << path;
    return fd;
}

// The GETs of the HTTP layer into a new file.
platform::HttpResult GetInto(HttpClient& client, const std::string& url, const std::string& path,
                             std::uint64_t maxBytes = 0)
{
    const platform::FileDescriptor file(NewFile(path));
    return client.Get(url, file.Get(), maxBytes);
}

platform::HttpResult GetRangeInto(HttpClient& client, const std::string& url, const std::string& path,
                                  std::uint32_t start, std::uint32_t end, std::uint64_t length = 0)
{
    const platform::FileDescriptor file(NewFile(path));
    return client.GetRange(url, file.Get(), start, end, length);
}

// A file that holds `expected` at `offset` and nothing after it (the
// positional writes of a ranged GET leave a hole before the range).
::testing::AssertionResult HoldsAt(const std::string& path, std::uint64_t offset, const std::string& expected)
{
    const std::string actual = ReadFile(path);
    if (actual.size() == offset + expected.size() && actual.compare(offset, std::string::npos, expected) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " holds " << actual.size() << " bytes, not the "
                                         << expected.size() << " expected at offset " << offset;
}

} // namespace

TEST(HttpClient, RangeHeaderFollowsTheStartAndEndRule)
{
    struct Case {
        std::uint32_t start, end;
        const char* header;
    } cases[] = {
        {0, 0, ""},
        {0, 199, "bytes=0-199"},
        {800, 1003, "bytes=800-1003"},
        {5, 0, "bytes=5-"},
        {0, 0xFFFFFFFFu, "bytes=0-4294967295"},
        {0xFFFFFFFFu, 0xFFFFFFFFu, "bytes=4294967295-4294967295"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpClient::RangeHeader(c.start, c.end), c.header) << c.start << "-" << c.end;
}

TEST(HttpClient, WholeGetIsByteExact)
{
    ContentServer server;
    const std::string data = RandomBytes(300 * 1024 + 17, 1);
    server.AddFile("corvale/ndata.rar", data);
    TempDir dir;

    HttpClient client;
    const auto result = GetInto(client, server.Url("corvale/ndata.rar"), dir / "ndata.td1");
    ASSERT_TRUE(result) << result.Message;
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.BytesWritten, data.size());
    EXPECT_TRUE(testsupport::FileHolds(dir / "ndata.td1", data));

    const auto requests = server.Requests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].Target, "/corvale/ndata.rar");
    EXPECT_EQ(requests[0].Range, "");
}

TEST(HttpClient, HeadReportsTheContentLengthOrZeroWithoutOne)
{
    ContentServer nginx;
    nginx.AddFile("adata.rar", std::string(1003, 'a'));
    FaultServer faults;
    faults.AddFile("adata.rar", std::string(1003, 'a'));

    HttpClient client;
    const auto withLength = client.Head(nginx.Url("adata.rar"));
    ASSERT_TRUE(withLength) << withLength.Message;
    EXPECT_EQ(withLength.ContentLength, 1003);
    const auto requests = nginx.Requests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "HEAD");

    const auto withoutLength = client.Head(faults.Url("nolength", "adata.rar"));
    ASSERT_TRUE(withoutLength) << withoutLength.Message;
    EXPECT_EQ(withoutLength.ContentLength, 0);
}

// The five parts of a 1003-byte file as the catalogue download asks for
// them, and the other shapes the range rule produces: each range lands at
// its own offset, with the file's length known or not.
TEST(HttpClient, RangedGetsWriteTheRequestedBytesAtTheirOffsets)
{
    ContentServer server;
    const std::string data = RandomBytes(1003, 2);
    server.AddFile("adata.rar", data);
    TempDir dir;
    struct Case {
        std::uint32_t start, end;
        const char* range;
        std::string expected;
    } cases[] = {
        {0, 199, "bytes=0-199", data.substr(0, 200)},
        {200, 399, "bytes=200-399", data.substr(200, 200)},
        {400, 599, "bytes=400-599", data.substr(400, 200)},
        {600, 799, "bytes=600-799", data.substr(600, 200)},
        {800, 1003, "bytes=800-1003", data.substr(800)},
        {1000, 0, "bytes=1000-", data.substr(1000)},
        {0, 0xFFFFFFFFu, "bytes=0-4294967295", data},
        {0, 0, "", data},
    };
    HttpClient client;
    for (const std::uint64_t length : {std::uint64_t{1003}, std::uint64_t{0}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.range) + " of a length of " + std::to_string(length));
            server.ClearRequests();
            const std::string part = dir / "adata.td1";
            const auto result = GetRangeInto(client, server.Url("adata.rar"), part, c.start, c.end, length);
            ASSERT_TRUE(result) << result.Message;
            EXPECT_EQ(result.BytesWritten, c.expected.size());
            EXPECT_TRUE(HoldsAt(part, c.start, c.expected));
            const auto requests = server.Requests(1);
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].Range, c.range);
            EXPECT_EQ(requests[0].Status, *c.range ? 206 : 200);
        }
    }
}

// A reply that does not hold the range asked for fails, and writes nothing
// outside that range: a 206 of other bytes, of another file's length or with
// a body longer or shorter than its range, and a whole file of another
// length than the one announced. A server that ignores ranges sends the
// whole file, and the range is taken from it.
TEST(HttpClient, RangeRepliesAreCheckedAgainstTheRangeAskedFor)
{
    FaultServer server;
    const std::string data = RandomBytes(1003, 7);
    server.AddFile("adata.rar", data);
    TempDir dir;
    struct Case {
        const char* what;
        const char* mode;
        std::uint32_t start, end;
        std::uint64_t length;
        bool ok;
    } cases[] = {
        {"the range asked for", "ok", 200, 399, 1003, true},
        {"the last range, its end cut to the file", "ok", 800, 1003, 1003, true},
        {"the whole file from a server that ignores ranges", "norange", 200, 399, 1003, true},
        {"the whole file, its length not known", "norange", 200, 399, 0, true},
        {"the bytes one further on", "rangeshifted", 200, 399, 1003, false},
        {"a body longer than its range", "rangelonger", 200, 399, 1003, false},
        {"a body shorter than its range", "rangeshorter", 200, 399, 1003, false},
        {"a range of a file of another length", "ok", 200, 399, 1004, false},
        {"the whole file of another length", "norange", 200, 399, 1002, false},
    };
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        const std::string file = dir / "adata.td1";
        const auto result = GetRangeInto(client, server.Url(c.mode, "adata.rar"), file, c.start, c.end, c.length);
        EXPECT_EQ(static_cast<bool>(result), c.ok) << result.Message;
        const std::string range = data.substr(c.start, std::min<std::size_t>(c.end, 1002) + 1 - c.start);
        if (c.ok) {
            EXPECT_TRUE(HoldsAt(file, c.start, range));
            continue;
        }
        EXPECT_EQ(result.Error, HttpError::Range);
        const std::string written = ReadFile(file);
        EXPECT_LE(written.size(), c.start + range.size()) << "nothing past the range";
        EXPECT_EQ(written.find_first_not_of('\0'), std::string::npos) << "no bytes of another place";
        EXPECT_EQ(log.Count("mirvex.http", {"GET", "failed"}), 1u);
    }
}

// Exactly Host, User-Agent and Accept (and Range for a ranged GET), also
// when one client makes different requests one after the other: nothing of
// an earlier request (its range, HEAD) carries over.
TEST(HttpClient, SendsOnlyItsThreeHeaders)
{
    FaultServer server;
    server.AddFile("f.bin", "0123456789");
    TempDir dir;
    HttpClient client;
    ASSERT_TRUE(GetRangeInto(client, server.Url("ok", "f.bin"), dir / "a", 2, 5));
    ASSERT_TRUE(client.Head(server.Url("ok", "f.bin")));
    ASSERT_TRUE(GetInto(client, server.Url("ok", "f.bin"), dir / "b"));
    EXPECT_TRUE(HoldsAt(dir / "a", 2, "2345"));
    EXPECT_EQ(ReadFile(dir / "b"), "0123456789");

    const auto requests = server.Requests(3);
    ASSERT_EQ(requests.size(), 3u);
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    const std::vector<std::string> plain{"Host", "User-Agent", "Accept"};
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[1].Method, "HEAD");
    EXPECT_EQ(requests[2].Method, "GET");
    for (const auto& r : requests) {
        SCOPED_TRACE(r.Method + " " + r.Range);
        auto names = HeaderNames(r);
        if (!r.Range.empty()) {
            std::erase(names, "Range");
            EXPECT_EQ(r.Header("Range"), "bytes=2-5");
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = plain;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        EXPECT_EQ(r.Header("Host"), host);
        EXPECT_EQ(r.Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
        EXPECT_EQ(r.Header("Accept"), "text/html, */*");
    }
    EXPECT_EQ(requests[0].Range, "bytes=2-5");
    EXPECT_EQ(requests[1].Range, "");
    EXPECT_EQ(requests[2].Range, "");
}

// Replies that are not what a web server normally sends but still succeed:
// the range ignored, and no length.
TEST(HttpClient, TakesWholeFileRepliesToRangesAndRepliesWithoutLength)
{
    FaultServer server;
    const std::string data = RandomBytes(70000, 3);
    server.AddFile("adata.rar", data);
    TempDir dir;
    HttpClient client;
    for (const char* mode : {"norange", "nolength"}) {
        SCOPED_TRACE(mode);
        const auto result = GetRangeInto(client, server.Url(mode, "adata.rar"), dir / "part", 0, 0xFFFFFFFFu);
        ASSERT_TRUE(result) << result.Message;
        EXPECT_EQ(result.Status, 200);
        EXPECT_TRUE(testsupport::FileHolds(dir / "part", data));
    }
}

// A reply without a length and without chunks ends only by the close of its
// connection, so the client cannot tell a cut one from a whole one: the
// result says so, and only for such a reply.
TEST(HttpClient, TellsWhenOnlyTheCloseOfTheConnectionEndedTheReply)
{
    ContentServer nginx;
    FaultServer faults;
    const std::string data = "[main]\nurl=http://127.0.0.1/corvale/dt.rar";
    nginx.AddFile("dt.rar", data);
    faults.AddFile("dt.rar", data);
    TempDir dir;
    const struct Case {
        std::string url;
        bool endedByClose;
    } cases[] = {
        {nginx.Url("dt.rar"), false},
        {faults.Url("ok", "dt.rar"), false},
        {faults.Url("chunked", "dt.rar"), false},
        {faults.Url("nolength", "dt.rar"), true},
    };
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto result = GetInto(client, c.url, dir / "dt.rar");
        ASSERT_TRUE(result) << result.Message;
        EXPECT_TRUE(testsupport::FileHolds(dir / "dt.rar", data));
        EXPECT_EQ(result.EndedByClose, c.endedByClose);
    }
}

// Every failing reply is a failure, the body of an error reply is not
// written, and a redirect is not followed.
TEST(HttpClient, ErrorRepliesRedirectsAndCutTransfersFail)
{
    FaultServer server;
    server.AddFile("pic.jpg", RandomBytes(100000, 4));
    TempDir dir;
    struct Case {
        std::string mode;
        HttpError error;
        long status;
    } cases[] = {
        {"status/404", HttpError::Status, 404},
        {"status/500", HttpError::Status, 500},
        {"redirect", HttpError::Status, 302},
        {"cut", HttpError::Transfer, 200},
    };
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        server.ClearRequests();
        testsupport::LogCapture log;
        const auto result = GetInto(client, server.Url(c.mode, "pic.jpg"), dir / "pic.jmf");
        EXPECT_FALSE(result);
        EXPECT_EQ(result.Error, c.error) << result.Message;
        EXPECT_EQ(result.Status, c.status);
        EXPECT_FALSE(result.Message.empty());
        // One line with the reason, for whoever swallows the failure.
        EXPECT_TRUE(log.Has("mirvex.http", {"GET", "pic.jpg", "failed:", result.Message}));
        const auto lines = log.Lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const auto& l) { return l.category == "mirvex.http"; }), 1);
        if (c.error == HttpError::Status) {
            EXPECT_EQ(FileSize(dir / "pic.jmf"), 0u);
        }
        EXPECT_EQ(server.Requests(1).size(), 1u);
    }
    const auto head = client.Head(server.Url("status/404", "pic.jpg"));
    EXPECT_EQ(head.Error, HttpError::Status);
    // Nobody asked for the redirect's target.
    for (const auto& r : server.Requests()) EXPECT_NE(r.Target.rfind("/ok/", 0), 0u) << r.Target;
}

// A server that stops sending, before its reply or in the middle of the
// body. The three requests run at once, one client per thread, to keep the
// test short.
TEST(HttpClient, AStalledServerFailsWithinTheStallTimeout)
{
    FaultServer server;
    server.AddFile("song.mp3", RandomBytes(200000, 5));
    TempDir dir;
    HttpTimeouts timeouts;
    timeouts.Stall = std::chrono::seconds(1);
    const auto begin = std::chrono::steady_clock::now();
    auto get = [&](const char* mode) {
        return std::async(std::launch::async, [&, mode] {
            HttpClient client(timeouts);
            return GetInto(client, server.Url(mode, "song.mp3"), dir / mode);
        });
    };
    auto beforeReply = get("stall");
    auto inBody = get("stallbody");
    // A worker that makes its own client gets the process-wide default.
    const HttpTimeouts saved = HttpClient::DefaultTimeouts();
    HttpClient::SetDefaultTimeouts(timeouts);
    auto head = std::async(std::launch::async, [&] {
        HttpClient client;
        return client.Head(server.Url("stall", "song.mp3"));
    });
    for (auto* pending : {&beforeReply, &inBody, &head}) {
        const auto result = pending->get();
        EXPECT_EQ(result.Error, HttpError::TimedOut) << result.Message;
    }
    HttpClient::SetDefaultTimeouts(saved);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
    EXPECT_EQ(server.Requests(3).size(), 3u);
}

// Proxy settings in the environment are not used: requests go straight to
// the content server.
TEST(HttpClient, IgnoresProxySettingsOfTheEnvironment)
{
    ContentServer server;
    server.AddFile("dt.rar", "[main]\n");
    const std::string deadProxy = "http://127.0.0.1:9/";
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        ::setenv(name, deadProxy.c_str(), 1);
    TempDir dir;
    HttpClient client;
    const auto result = GetInto(client, server.Url("dt.rar"), dir / "dt.rar");
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
    ASSERT_TRUE(result) << result.Message;
    EXPECT_EQ(ReadFile(dir / "dt.rar"), "[main]\n");
}

TEST(HttpClient, AFileThatCannotTakeTheBodyFails)
{
    FaultServer server;
    server.AddFile("f.bin", "data");
    HttpClient client;
    const auto full = GetInto(client, server.Url("ok", "f.bin"), "/dev/full");
    EXPECT_EQ(full.Error, HttpError::TargetWrite) << full.Message;
    EXPECT_EQ(full.Status, 200);

    // A ranged GET writes in blocks: one that fails in the middle of the
    // transfer, and the last one, written after it.
    const std::string large = RandomBytes(1 << 20, 8);
    server.AddFile("large.bin", large);
    for (const std::uint32_t end : {std::uint32_t{999}, std::uint32_t{(1 << 20) - 1}}) {
        SCOPED_TRACE(end);
        const auto ranged = GetRangeInto(client, server.Url("ok", "large.bin"), "/dev/full", 0, end, large.size());
        EXPECT_EQ(ranged.Error, HttpError::TargetWrite) << ranged.Message;
        EXPECT_EQ(ranged.BytesWritten, 0u);
    }

    // No file at all: nothing is sent.
    server.ClearRequests();
    const auto none = client.Get(server.Url("ok", "f.bin"), -1);
    EXPECT_EQ(none.Error, HttpError::TargetWrite) << none.Message;
    EXPECT_TRUE(server.Requests().empty());
}

// A body larger than the limit: refused at once when the reply announces
// it, broken off once past the limit when it does not. A body of exactly the
// limit arrives.
TEST(HttpClient, ABodyBeyondTheLimitFails)
{
    ContentServer nginx;
    nginx.AddFile("big.bin", RandomBytes(100001, 7));
    FaultServer faults;
    faults.AddFile("big.bin", RandomBytes(100001, 7));
    TempDir dir;
    struct Case {
        const char* what;
        std::string url;
        std::uint64_t maxBytes;
        bool ok;
    } cases[] = {
        {"announced", nginx.Url("big.bin"), 100000, false},
        {"not announced", faults.Url("nolength", "big.bin"), 100000, false},
        {"endless", faults.Url("endless", "x"), 100000, false},
        {"exactly the limit", nginx.Url("big.bin"), 100001, true},
        {"no limit", faults.Url("nolength", "big.bin"), 0, true},
    };
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        const auto result = GetInto(client, c.url, dir / "f", c.maxBytes);
        EXPECT_EQ(static_cast<bool>(result), c.ok) << result.Message;
        if (c.ok) {
            EXPECT_EQ(FileSize(dir / "f"), 100001u);
            continue;
        }
        EXPECT_EQ(result.Error, HttpError::TooLarge) << result.Message;
        EXPECT_LE(FileSize(dir / "f"), c.maxBytes);
        EXPECT_TRUE(log.Has("mirvex.http", {"GET", "failed:", "larger than the limit of 100000 bytes"}));
    }
}

// A URL may carry a user name and a password: neither reaches a result's
// message nor the log, whatever the failure.
TEST(HttpClient, MessagesAndLogLinesCarryNoPassword)
{
    FaultServer server;
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
    TempDir dir;
    HttpClient client;
    for (const std::string& url :
         {"ftp://mirvex:s3cret@" + hostPort + "/ok/f.bin", std::string("http://mirvex:s3cret@[::1/ok/f.bin"),
          "http://mirvex:s3cret@" + hostPort + "/status/404/f.bin",
          std::string("http://mirvex:s3cret@127.0.0.1:1/f.bin"),
          std::string("http://mir vex:s3cret@127.0.0.1:1/f.bin"),
          // Unencoded, these end the host part for libcurl, which then
          // refuses the port.
          "http://mirvex:s3cret/x@" + hostPort + "/status/404/f.bin",
          "http://mirvex:s3cret?x@" + hostPort + "/status/404/f.bin",
          "http://mirvex:s3cret#x@" + hostPort + "/status/404/f.bin",
          "http://mirvex:s3cret/x y@" + hostPort + "/status/404/f.bin"}) {
        SCOPED_TRACE(platform::log::Escaped(url).Text);
        testsupport::LogCapture log;
        const auto get = GetInto(client, url, dir / "f");
        const auto head = client.Head(url);
        EXPECT_FALSE(get);
        EXPECT_FALSE(head);
        for (const auto* message : {&get.Message, &head.Message})
            EXPECT_EQ(message->find("s3cret"), std::string::npos) << *message;
        for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find("s3cret"), std::string::npos) << line.text;
        EXPECT_EQ(log.Lines().size(), 2u);
    }
}

// An empty user name hides nothing: the message of a refused URL keeps
// every "@" of its path.
TEST(HttpClient, AnEmptyUserNameTakesNothingOutOfTheMessage)
{
    TempDir dir;
    HttpClient client;
    const auto get = GetInto(client, "http://@[::1/a@b.bin", dir / "f");
    EXPECT_EQ(get.Error, HttpError::BadUrl);
    EXPECT_NE(get.Message.find("[::1/a@b.bin"), std::string::npos) << get.Message;
}

TEST(HttpClient, ARefusedConnectionFails)
{
    const testsupport::RefusingPort refusing;
    const std::string url = "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/x";

    TempDir dir;
    HttpClient client;
    EXPECT_EQ(GetInto(client, url, dir / "x").Error, HttpError::Connect);
    EXPECT_EQ(client.Head(url).Error, HttpError::Connect);
}

TEST(HttpClient, RefusesWhatIsNotAPlainHttpUrl)
{
    FaultServer server;
    server.AddFile("f.bin", "data");
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
    TempDir dir;
    HttpClient client;
    for (const std::string& url : {std::string(), "ftp://" + hostPort + "/ok/f.bin",
                                  "https://" + hostPort + "/ok/f.bin", hostPort + "/ok/f.bin",
                                  std::string("http:///ok/f.bin"), std::string("http://"),
                                  // libcurl would send these to the host after the "@"
                                  // with the encoded blank or tab in the user name.
                                  "http://h1 x@" + hostPort + "/ok/f.bin",
                                  "http://u:p\tq@" + hostPort + "/ok/f.bin"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(GetInto(client, url, dir / "f").Error, HttpError::BadUrl);
        EXPECT_EQ(client.Head(url).Error, HttpError::BadUrl);
    }
    EXPECT_TRUE(server.Requests().empty());
    // The scheme's case does not matter.
    EXPECT_TRUE(GetInto(client, "HTTP://" + hostPort + "/ok/f.bin", dir / "f"));
}

// File names from the catalogue may hold blanks and 8-bit text: those bytes
// are sent percent-encoded; the rest of the URL goes as written.
TEST(HttpClient, EncodesBytesThatCannotStandInARequestLine)
{
    ContentServer server;
    server.AddFile("pics/sea view 海.jpg", "jpeg");
    server.AddFile("pics/a+b.jpg", "plus");
    TempDir dir;
    HttpClient client;
    ASSERT_TRUE(GetInto(client, server.Url("pics/sea view 海.jpg"), dir / "1.jpg"));
    ASSERT_TRUE(GetInto(client, server.Url("pics/a%2Bb.jpg"), dir / "2.jpg"));
    EXPECT_EQ(ReadFile(dir / "1.jpg"), "jpeg");
    EXPECT_EQ(ReadFile(dir / "2.jpg"), "plus");
    const auto requests = server.Requests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Target, "/pics/sea%20view%20%E6%B5%B7.jpg");
    EXPECT_EQ(requests[1].Target, "/pics/a%2Bb.jpg");
}

TEST(HttpClient, KeepsItsConnectionUntilDisconnect)
{
    ContentServer server;
    server.AddFile("a", "a");
    TempDir dir;
    HttpClient client;
    ASSERT_TRUE(client.Head(server.Url("a")));
    ASSERT_TRUE(GetInto(client, server.Url("a"), dir / "a"));
    client.Disconnect();
    ASSERT_TRUE(GetRangeInto(client, server.Url("a"), dir / "a", 0, 0));
    const auto requests = server.Requests(3);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Connection, requests[1].Connection);
    EXPECT_NE(requests[1].Connection, requests[2].Connection);
}

// One client per thread, five at once into one file, as the five-part
// download runs them.
TEST(HttpClient, ClientsOnSeveralThreadsFillOneFileAtOnce)
{
    ContentServer server;
    const std::string data = RandomBytes(5 * 200000 + 3, 6);
    server.AddFile("adata.rar", data);
    TempDir dir;
    const platform::FileDescriptor file(NewFile(dir / "adata.td1"));
    const auto length = static_cast<std::uint32_t>(data.size());
    const std::uint32_t p = length / 5;
    std::vector<std::thread> workers;
    std::vector<platform::HttpResult> results(5);
    for (std::uint32_t n = 0; n < 5; ++n) {
        const std::uint32_t end = n == 4 ? length : (n + 1) * p - 1;
        workers.emplace_back([&, n, end] {
            HttpClient client;
            results[n] = client.GetRange(server.Url("adata.rar"), file.Get(), n * p, end, length);
        });
    }
    for (auto& w : workers) w.join();
    for (const auto& result : results) EXPECT_TRUE(result) << result.Message;
    EXPECT_TRUE(testsupport::FileHolds(dir / "adata.td1", data));
}
