#include "HttpClient.h"

#include "Log.h"
#include "RangeReply.h"
#include "Text.h"

#include <curl/curl.h>
#include <curl/header.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

// libcurl's global set-up is not safe to run twice at once; it is done once
// for the process and never undone, since workers may still be transferring
// when the process ends.
bool InitCurlOnce()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = ::curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

struct EasyDeleter {
    void operator()(CURL* easy) const noexcept { ::curl_easy_cleanup(easy); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const noexcept { ::curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const noexcept { ::curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const noexcept { ::curl_free(text); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// Where a reply's body goes. A body is written only while the reply's status
// is 2xx; the body of any other reply ends the transfer at its first byte.
struct BodySink {
    CURL* easy = nullptr;
    int fd = -1; // -1: the body is dropped (HEAD)
    RangeReply* range = nullptr; // a ranged GET: where its bytes go
    std::uint64_t maxBytes = 0; // 0: no limit
    bool refusedStatus = false;
    bool writeFailed = false;
    bool tooLarge = false;
    std::string rangeRefusal; // why the reply does not hold the range
    std::uint64_t received = 0;
    std::uint64_t written = 0;
    int writeError = 0; // errno of a failed write
    // A ranged GET's bytes not written yet, and where they go.
    std::vector<char> pending;
    std::uint64_t pendingAt = 0;
    // Stall watch: when the reply last moved, and how many bytes it had then.
    std::chrono::milliseconds stallLimit{0};
    std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
    curl_off_t lastBytes = 0;
    bool stalled = false;
};

bool IsSuccess(long status) { return status >= 200 && status <= 299; }

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAllAt(int fd, const char* data, std::size_t size, std::uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The value of one header of the reply; "" when it has none (or several).
std::string HeaderValue(CURL* easy, const char* name)
{
    curl_header* header = nullptr;
    if (::curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header ||
        header->amount != 1 || !header->value)
        return {};
    return header->value;
}

// Whether only the close of the connection ended the reply's body: it
// announced no length and did not come in chunks, whose last one marks the
// end (a chunked reply closed before that fails in libcurl).
bool EndedByClose(CURL* easy)
{
    curl_off_t length = -1;
    ::curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) return false;
    curl_header* header = nullptr;
    for (std::size_t i = 0;
         ::curl_easy_header(easy, "Transfer-Encoding", i, CURLH_HEADER, -1, &header) == CURLHE_OK && header;
         ++i) {
        if (header->value && text::AsciiLower(header->value).find("chunked") != std::string::npos)
            return false;
        if (i + 1 >= header->amount) break;
    }
    return true;
}

long ResponseCode(CURL* easy)
{
    long status = 0;
    ::curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// Checks a ranged GET's reply against its range, once its head is in.
bool AcceptRange(BodySink& sink)
{
    if (sink.range->Accepted()) return sink.rangeRefusal.empty();
    curl_off_t length = -1;
    ::curl_easy_getinfo(sink.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    sink.rangeRefusal = sink.range->Accept(ResponseCode(sink.easy), HeaderValue(sink.easy, "Content-Range"),
                                           static_cast<std::int64_t>(length));
    return sink.rangeRefusal.empty();
}

// In the five-part download several transfers fill one file at once, and
// the file system serialises the writes to one file under one lock: many
// small writes contend for it far more than a few large ones (five ranges of
// 30 MB from loopback took 24 ms written 32 KB at a time, 15 ms written in
// blocks of 256 KB). A ranged GET's bytes therefore go out in such blocks.
constexpr std::size_t RangeWriteBlock = 256 * 1024;

bool FlushRange(BodySink& sink)
{
    if (sink.writeFailed) return false;
    if (!WriteAllAt(sink.fd, sink.pending.data(), sink.pending.size(), sink.pendingAt)) {
        sink.writeFailed = true;
        sink.writeError = errno;
        return false;
    }
    sink.written += sink.pending.size();
    sink.pendingAt += sink.pending.size();
    sink.pending.clear();
    return true;
}

// A ranged GET's bytes go to their own offsets, and only those of its range.
bool PlaceRange(BodySink& sink, const char* data, std::size_t bytes)
{
    if (!AcceptRange(sink)) return false;
    RangeReply::Placement where;
    if (!sink.range->Place(bytes, where, sink.rangeRefusal)) return false;
    if (where.Count == 0) return true;
    if (!sink.pending.empty() && sink.pendingAt + sink.pending.size() != where.Offset && !FlushRange(sink))
        return false;
    if (sink.pending.empty()) {
        sink.pending.reserve(RangeWriteBlock);
        sink.pendingAt = where.Offset;
    }
    sink.pending.insert(sink.pending.end(), data + where.Skip, data + where.Skip + where.Count);
    return sink.pending.size() < RangeWriteBlock || FlushRange(sink);
}

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t bytes = size * count;
    if (!IsSuccess(ResponseCode(sink->easy))) {
        sink->refusedStatus = true;
        return 0;
    }
    if (sink->fd < 0) return bytes;
    // The announced length is checked by libcurl before the body comes; this
    // catches a reply without one, or with a false one.
    if (sink->maxBytes != 0 && bytes > sink->maxBytes - sink->received) {
        sink->tooLarge = true;
        return 0;
    }
    if (sink->range) {
        if (!PlaceRange(*sink, data, bytes)) return 0;
    } else if (WriteAll(sink->fd, data, bytes)) {
        sink->written += bytes;
    } else {
        sink->writeFailed = true;
        sink->writeError = errno;
        return 0;
    }
    sink->received += bytes;
    return bytes;
}

// libcurl's own low-speed limit averages over several seconds, so a server
// that stops after a burst would be noticed late; this watch ends the
// transfer once no byte has arrived for the stall limit. libcurl calls it at
// least about once a second, also while nothing arrives.
int WatchStall(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* sink = static_cast<BodySink*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (received != sink->lastBytes) {
        sink->lastBytes = received;
        sink->lastMove = now;
        return 0;
    }
    if (now - sink->lastMove < sink->stallLimit) return 0;
    sink->stalled = true;
    return 1;
}

// Bytes that cannot stand in a request line, percent-encoded; the rest as is.
std::string EncodeUnsafeBytes(std::string_view url)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (const char c : url) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// The parsed URL when it is an "http://" URL with a host; null otherwise.
UrlPtr ParseHttpUrl(const std::string& url, std::string& why)
{
    constexpr std::string_view prefix = "http://";
    if (url.size() < prefix.size() ||
        !text::EqualsIgnoringAsciiCase(std::string_view(url).substr(0, prefix.size()), prefix)) {
        why = "not an http:// URL";
        return nullptr;
    }
    // libcurl would take "http:///name/..." as the host "name".
    if (url.size() == prefix.size() || std::string_view("/?#").find(url[prefix.size()]) !=
                                           std::string_view::npos) {
        why = "URL without a host";
        return nullptr;
    }
    // Blanks and control characters are encoded for paths and queries only.
    // In the authority libcurl would take the encoded form as part of a user
    // name or password and send the request to the host after a later "@",
    // a host that running text would not read there ("http://h1 x@y/").
    const std::string_view authority =
        std::string_view(url).substr(prefix.size(), url.find_first_of("/?#", prefix.size()) - prefix.size());
    for (const char c : authority) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F) {
            why = "malformed URL";
            return nullptr;
        }
    }
    UrlPtr parsed(::curl_url());
    if (!parsed) {
        why = "out of memory";
        return nullptr;
    }
    const std::string encoded = EncodeUnsafeBytes(url);
    if (::curl_url_set(parsed.get(), CURLUPART_URL, encoded.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
        why = "malformed URL";
        return nullptr;
    }
    char* host = nullptr;
    const bool hasHost = ::curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK;
    const CurlText hostText(host);
    if (!hasHost || !host || *host == '\0') {
        why = "URL without a host";
        return nullptr;
    }
    return parsed;
}

HttpError ErrorOf(CURLcode code)
{
    switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return HttpError::BadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
        return HttpError::Connect;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpError::TimedOut;
    case CURLE_WRITE_ERROR:
        return HttpError::TargetWrite;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT:
    case CURLE_UNKNOWN_OPTION:
    case CURLE_BAD_FUNCTION_ARGUMENT:
        return HttpError::Internal;
    default:
        return HttpError::Transfer;
    }
}

// The range after "bytes=", as libcurl takes it; "" for no Range header.
std::string ByteRange(std::uint32_t start, std::uint32_t end)
{
    if (start == 0 && end == 0) return {};
    std::string range = std::to_string(start) + "-";
    if (end != 0) range += std::to_string(end);
    return range;
}

HttpResult Failure(HttpError error, std::string message, long status = 0)
{
    HttpResult result;
    result.Error = error;
    result.Status = status;
    result.Message = std::move(message);
    return result;
}

// Every option of a request, set afresh after a reset so that nothing of an
// earlier request (its range, HEAD) carries over; only the open connections do.
void SetOptions(CURL* easy, CURLU* url, curl_slist* headers, char* error, const HttpTimeouts& t,
                const std::string& range, bool head, BodySink* sink)
{
    static_assert(sizeof(curl_off_t) == sizeof(std::int64_t));
    ::curl_easy_reset(easy);
    ::curl_easy_setopt(easy, CURLOPT_CURLU, url);
    ::curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
    ::curl_easy_setopt(easy, CURLOPT_PROXY, "");
    ::curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    ::curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    ::curl_easy_setopt(easy, CURLOPT_USERAGENT, std::string(HttpClient::UserAgent).c_str());
    ::curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    ::curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, HttpClient::BufferSize);
    ::curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, HttpClient::BufferSize);
    ::curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    ::curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(std::max<std::int64_t>(1, t.Connect.count())));
    ::curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    ::curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WatchStall);
    ::curl_easy_setopt(easy, CURLOPT_XFERINFODATA, sink);
    ::curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    if (head) ::curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (!range.empty()) ::curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    if (sink->maxBytes != 0)
        ::curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                           static_cast<curl_off_t>(std::min<std::uint64_t>(sink->maxBytes, INT64_MAX)));
    ::curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    ::curl_easy_setopt(easy, CURLOPT_WRITEDATA, sink);
}

HttpResult WriteFailure(const BodySink& sink, long status)
{
    return Failure(HttpError::TargetWrite,
                   std::string("the file could not be written: ") + std::strerror(sink.writeError), status);
}

std::string Describe(CURLcode code, const char* detail)
{
    std::string message = ::curl_easy_strerror(code);
    if (detail && *detail) message += std::string(": ") + detail;
    return message;
}


// The result of a finished libcurl transfer.
HttpResult Outcome(CURL* easy, CURLcode code, BodySink& sink, bool head,
                   std::chrono::milliseconds stall, const char* detail)
{
    long status = 0;
    ::curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // libcurl refuses an announced length before it looks at the status.
    const bool refused = sink.refusedStatus || (status != 0 && !IsSuccess(status));
    if (code != CURLE_OK && !refused) {
        if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            return Failure(HttpError::TooLarge,
                           "the reply is larger than the limit of " + std::to_string(sink.maxBytes) +
                               " bytes",
                           status);
        if (!sink.rangeRefusal.empty()) return Failure(HttpError::Range, sink.rangeRefusal, status);
        if (sink.stalled)
            return Failure(HttpError::TimedOut,
                           "no data for " + std::to_string(stall.count()) + " ms", status);
        // libcurl's own message for a refused write ("Failed writing received
        // data to disk/application") lacks the system's reason (a full disk).
        if (sink.writeFailed) return WriteFailure(sink, status);
        return Failure(ErrorOf(code), Describe(code, detail), status);
    }
    if (!IsSuccess(status))
        return Failure(HttpError::Status, "HTTP status " + std::to_string(status), status);
    // The last block of a ranged GET is written after the transfer.
    if (sink.writeFailed) return WriteFailure(sink, status);
    // A reply with an empty body is looked at only now.
    if (sink.range) {
        if (!AcceptRange(sink)) return Failure(HttpError::Range, sink.rangeRefusal, status);
        if (std::string why = sink.range->Finish(); !why.empty())
            return Failure(HttpError::Range, std::move(why), status);
    }

    HttpResult result;
    result.Status = status;
    result.BytesWritten = sink.written;
    result.EndedByClose = !head && EndedByClose(easy);
    if (head) {
        curl_off_t length = -1;
        ::curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        result.ContentLength = length > 0 ? static_cast<std::int64_t>(length) : 0;
    }
    return result;
}

} // namespace

struct HttpClient::Handle {
    EasyPtr easy{::curl_easy_init()};
    SlistPtr headers{::curl_slist_append(nullptr, ("Accept: " + std::string(Accept)).c_str())};
    char error[CURL_ERROR_SIZE] = {};
};

namespace {
std::mutex defaultTimeoutsLock;
HttpTimeouts defaultTimeouts;
} // namespace

HttpTimeouts HttpClient::DefaultTimeouts()
{
    const std::lock_guard lock(defaultTimeoutsLock);
    return defaultTimeouts;
}

void HttpClient::SetDefaultTimeouts(HttpTimeouts timeouts)
{
    const std::lock_guard lock(defaultTimeoutsLock);
    defaultTimeouts = timeouts;
}

HttpClient::HttpClient() : HttpClient(DefaultTimeouts()) {}

HttpClient::HttpClient(HttpTimeouts timeouts) : timeouts_(timeouts)
{
    if (InitCurlOnce()) handle_ = std::make_unique<Handle>();
}

HttpClient::~HttpClient() = default;

std::string HttpClient::RangeHeader(std::uint32_t start, std::uint32_t end)
{
    const std::string range = ByteRange(start, end);
    return range.empty() ? range : "bytes=" + range;
}

namespace {

void EraseAll(std::string& text, std::string_view what)
{
    if (what.empty()) return;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

// Any text of a request's result may quote its URL (a refused URL, libcurl's
// messages): the user name and password go from all of them, here, in
// whatever form the URL took on the way.
HttpResult WithoutSecrets(HttpResult result, const std::string& url)
{
    const std::string_view userInfo = log::UserInfo(url);
    // A bare "@" (an empty user name) hides nothing; erasing it would only
    // take every "@" out of the message.
    if (userInfo.size() <= 1) return result;
    EraseAll(result.Message, userInfo);
    EraseAll(result.Message, EncodeUnsafeBytes(userInfo));
    return result;
}

// Every failed transfer leaves one line with its reason: the HTTP status or
// curl's message.
HttpResult Logged(const char* method, const std::string& url, HttpResult result)
{
    if (!result)
        qCWarning(log::Http) << method << log::Escaped(url) << "failed:"
                             << log::Escaped(result.Message);
    return result;
}

} // namespace

HttpResult HttpClient::Get(const std::string& url, int fd, std::uint64_t maxBytes)
{
    return Logged("GET", url, Perform(url, false, fd, 0, 0, nullptr, maxBytes));
}

HttpResult HttpClient::GetRange(const std::string& url, int fd, std::uint32_t start,
                                std::uint32_t end, std::uint64_t length, std::uint64_t maxBytes)
{
    RangeReply reply(start, end, length);
    return Logged("GET", url, Perform(url, false, fd, start, end, &reply, maxBytes));
}

HttpResult HttpClient::Head(const std::string& url)
{
    return Logged("HEAD", url, Perform(url, true, -1, 0, 0, nullptr, 0));
}

std::string HttpClient::UrlProblem(const std::string& url)
{
    InitCurlOnce(); // for libcurl's URL parser, as before any request
    std::string why;
    return ParseHttpUrl(url, why) ? std::string() : why;
}

void HttpClient::Disconnect()
{
    if (handle_) handle_->easy.reset(::curl_easy_init());
}

HttpResult HttpClient::Perform(const std::string& url, bool head, int fd, std::uint32_t start,
                               std::uint32_t end, RangeReply* range, std::uint64_t maxBytes)
{
    std::string why;
    const UrlPtr parsed = ParseHttpUrl(url, why);
    if (!parsed) return WithoutSecrets(Failure(HttpError::BadUrl, why + ": " + url), url);
    if (!head && fd < 0) return Failure(HttpError::TargetWrite, "no open file to write to");
    if (!handle_ || !handle_->easy || !handle_->headers)
        return Failure(HttpError::Internal, "libcurl could not be set up");

    CURL* easy = handle_->easy.get();
    BodySink sink;
    sink.easy = easy;
    sink.fd = fd;
    sink.range = head ? nullptr : range;
    sink.maxBytes = head ? 0 : maxBytes;
    sink.stallLimit = timeouts_.Stall;
    handle_->error[0] = '\0';
    const std::string byteRange = head ? std::string() : ByteRange(start, end);
    SetOptions(easy, parsed.get(), handle_->headers.get(), handle_->error, timeouts_, byteRange, head,
               &sink);
    const CURLcode code = ::curl_easy_perform(easy);
    if (sink.range && !sink.pending.empty()) FlushRange(sink);
    HttpResult result = Outcome(easy, code, sink, head, timeouts_.Stall, handle_->error);
    // The handle must not keep pointers to this call's URL and sink.
    ::curl_easy_reset(easy);
    return WithoutSecrets(std::move(result), url);
}

} // namespace platform
