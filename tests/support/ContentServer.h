// The content server for tests: a real nginx on 127.0.0.1 serving a document
// root in a temporary folder (GET, HEAD, byte ranges as a web server answers
// them), started by the constructor and stopped by the destructor.
//
// nginx runs as one process (no master, no workers) as the current user, also
// as root, with its configuration, pid file, logs and temporary folders in
// the fixture's own temporary folder. It listens on a free port; when another
// process takes that port first, the start is retried on another one.
//
// Files under "slow/" are sent at SlowBytesPerSecond: nginx sends the first
// second's worth at once and the rest at that rate, so a file larger than
// that takes at least a second per SlowBytesPerSecond beyond it. Tests use
// them to keep requests in progress long enough to see how many overlap.
//
// Files under "rate/<N>/" (RatePath) are sent at N bytes a second in the same
// way, for a transfer rate of a test's choosing.
//
// Every request is recorded through nginx's access log (method, target as
// sent, Range header, status, connection number, start and end times). nginx writes a record only
// after it has sent the reply, so Requests waits for the records a test
// expects.
#pragma once

#include "ChildProcess.h"
#include "RecordedRequest.h"
#include "RequestLog.h"
#include "TestSupport.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class ContentServer {
public:
    static constexpr int SlowBytesPerSecond = 2048;

    // Throws std::runtime_error when nginx cannot be started.
    ContentServer();
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // "rate/<bytesPerSecond>/" followed by `path`: a path whose file is sent
    // at that rate.
    static std::string RatePath(int bytesPerSecond, std::string_view path);

    std::uint16_t Port() const { return port_; }
    // The document root, ending with a separator.
    const std::string& Root() const { return root_; }
    // "http://127.0.0.1:<port>/" followed by `path` as given (no encoding).
    std::string Url(std::string_view path) const;
    // Writes a file under the document root, creating its folders.
    void AddFile(std::string_view path, std::string_view content) const;

    // The requests since the start (or the last ClearRequests), oldest first;
    // waits up to `timeout` until there are at least `count` of them.
    std::vector<RecordedRequest> Requests(
        std::size_t count = 0,
        std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) const;
    // Forgets the requests recorded so far.
    void ClearRequests();

private:
    bool TryStart(std::uint16_t port);
    void WriteConfig(std::uint16_t port) const;
    std::vector<RecordedRequest> ReadLog() const;

    TempDir dir_;
    std::string root_;
    std::uint16_t port_ = 0;
    std::unique_ptr<ChildProcess> nginx_;
    RequestLog log_{dir_ / "access.log", [this] { return ReadLog(); }};
};

} // namespace testsupport
