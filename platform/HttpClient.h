// A blocking HTTP client for worker threads, on libcurl.
//
// One client per thread: a client is not shared between threads, but any
// number of clients may run at once on different threads. Nothing here throws
// across the caller: every request returns an HttpResult.
//
// What goes on the wire, and nothing more:
// - "GET" or "HEAD", HTTP/1.1, to the URL's host and port (80 when the URL
//   names none); only "http://" URLs are taken (any case of the scheme), and
//   no proxy is used, whatever the environment says;
// - the headers Host, "User-Agent: Mozilla/3.0 (compatible; Indy Library)",
//   "Accept: text/html, */*" and, for a ranged GET, "Range: bytes=..." (see
//   RangeHeader); no Accept-Encoding, Expect, Connection, cookies or others;
// - bytes of the URL that cannot stand in a request line (controls, blanks,
//   bytes from 0x80 up, as in 8-bit file names) are sent percent-encoded;
//   everything else, "%" included, goes as written.
//
// A reply counts as success only with a 2xx status: redirects are not
// followed, and a 3xx, 4xx or 5xx reply is a failure whose body is never
// written. A transfer that ends before the announced length, a refused
// connection, a time-out and a body beyond the caller's size limit are
// failures too.
//
// The GETs write the body into a file the caller has opened: files that the
// program keeps come from the network only through FileDownload, which
// writes a temporary beside them and puts it in place only when it is
// complete.
//
// Time-outs (HttpTimeouts): connecting (name resolution included) may take
// 30 s; a transfer fails when no byte of the reply's body has arrived for
// 60 s, counted from the start of the request (so a server that accepts and
// never answers, or stops in the middle, fails too). The check runs about
// once a second, so a stall is noticed up to a second late. There is no
// limit on the whole time of a transfer that keeps moving; its size is
// bounded by the caller's limit.
//
// Connections are kept open between requests of one client (HTTP keep-alive)
// until Disconnect or the client's end.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class RangeReply;

enum class HttpError {
    None,
    BadUrl,     // not an "http://" URL with a host, or malformed
    TargetFile, // the target file could not be created
    TargetWrite, // the target file was created, but a write to it failed
    Connect,    // name not resolved, connection refused or lost before a reply
    TimedOut,   // connect time-out, or the transfer stalled
    Status,     // the reply's status was not 2xx (redirects included)
    TooLarge,   // the reply's body is, or would grow, larger than the limit
    Transfer,   // the reply was broken off or malformed
    Range,      // the reply does not hold the range asked for
    Internal,   // libcurl could not be set up
};

// The outcome of one request.
struct HttpResult {
    HttpError Error = HttpError::None;
    long Status = 0;                // the reply's HTTP status; 0 when none came
    std::string Message;            // a short description for people; empty on success
    std::int64_t ContentLength = 0; // Head only: the reply's Content-Length, 0 without one
    std::uint64_t BytesWritten = 0; // GETs only: body bytes written to the target
    // GETs only: the reply gave neither a Content-Length nor chunks, so only
    // the close of the connection ended its body, and a transfer cut short
    // cannot be told from a whole one.
    bool EndedByClose = false;

    explicit operator bool() const noexcept { return Error == HttpError::None; }
};

struct HttpTimeouts {
    std::chrono::milliseconds Connect{30000};
    std::chrono::milliseconds Stall{60000};
};

class HttpClient {
public:
    static constexpr std::string_view UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
    static constexpr std::string_view Accept = "text/html, */*";
    static constexpr long BufferSize = 32768; // receive and send buffers

    // A client with the process-wide default time-outs, or with its own.
    HttpClient();
    explicit HttpClient(HttpTimeouts timeouts);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // GET of the whole file (no Range header); the body is written to the
    // open file `fd` from its current position. With `maxBytes` not 0, a
    // reply that announces a larger body is refused before any of it is
    // written, and one without a length (or a false one) is broken off as
    // soon as its body passes the limit: TooLarge.
    HttpResult Get(const std::string& url, int fd, std::uint64_t maxBytes = 0);

    // GET of the bytes `start` to `end` under the rule of RangeHeader (both 0:
    // the whole file) of a file whose whole length is `length` (0: not
    // known), each byte written at its own offset in `fd` with positional
    // writes: the descriptor's position is neither used nor moved, so that
    // several clients may fill one file at once. Signed 32-bit positions are
    // passed converted to unsigned, so -1 goes out as 4294967295. The reply
    // must hold that range as RangeReply takes it: a 206 naming exactly the
    // range, or the whole file (a server that ignores ranges answers 200),
    // of which only the range is written. Any other reply, a body that goes
    // on past its range or ends before it is whole, fails with Range; no byte
    // is written outside the range. `maxBytes` bounds the body as for Get.
    HttpResult GetRange(const std::string& url, int fd, std::uint32_t start, std::uint32_t end,
                        std::uint64_t length, std::uint64_t maxBytes = 0);

    // A write to `fd` that fails gives TargetWrite. Whatever the outcome, what
    // arrived stays in the file: the caller decides what becomes of it.

    // HEAD of the URL; on success ContentLength holds the reply's
    // Content-Length, or 0 when the reply has none.
    HttpResult Head(const std::string& url);

    // Closes the connections this client keeps open; the next request opens a
    // new one.
    void Disconnect();

    // Why Get, GetRange and Head would refuse `url` without sending anything
    // (BadUrl: not an "http://" URL with a host, or malformed); "" when they
    // take it.
    static std::string UrlProblem(const std::string& url);

    // The value of the Range header for a start and an end, "" for no header:
    // both 0: none; end 0: "bytes=start-"; otherwise "bytes=start-end", both
    // as unsigned 32-bit decimal numbers.
    static std::string RangeHeader(std::uint32_t start, std::uint32_t end);

    // The time-outs that clients made with the default constructor get
    // (HttpTimeouts{} until changed). Tests lower them before they start
    // workers that make their own clients; safe from any thread.
    static HttpTimeouts DefaultTimeouts();
    static void SetDefaultTimeouts(HttpTimeouts timeouts);

private:
    struct Handle;
    // `range` places a ranged GET's body; null for a HEAD or a whole GET,
    // whose body is written from the descriptor's position on.
    HttpResult Perform(const std::string& url, bool head, int fd, std::uint32_t start,
                       std::uint32_t end, RangeReply* range, std::uint64_t maxBytes);

    HttpTimeouts timeouts_;
    std::unique_ptr<Handle> handle_;
};

} // namespace platform
