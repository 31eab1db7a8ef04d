// A scripted HTTP server for fault tests (fault_server.py beside this file):
// errors, cut transfers, missing lengths, ignored ranges, redirects and
// stalls, each chosen by the first segment of the URL's path. Started on
// 127.0.0.1 on a port the system picks by the constructor, stopped by the
// destructor.
//
// Modes (Url(mode, name) names the file `name` under Root()):
//   "ok"          200 with the file and its length; one range gets 206
//   "norange"     200 with the whole file, ranges ignored
//   "rangeshifted" 206 with the bytes one further on than the range asked
//                 for, and a Content-Range saying so
//   "rangelonger" 206 naming exactly the range asked for, with a body 100
//                 bytes longer than that range
//   "rangeshorter" the same with a body one byte short of the range
//   "nolength"    no Content-Length on HEAD or GET; GET sends the whole file
//                 (ranges ignored) and closes the connection
//   "cut"         announces the whole length, sends half, closes
//   "chunked"     the file in two chunks, no Content-Length
//   "redirect"    302 to the same file under "ok"
//   "status/404"  that status (any code) with a short body
//   "stall"       reads the request and never answers
//   "hold"        reads the request and answers nothing until Release, then
//                 200 with the file; after Release it answers at once
//   "stallbody"   sends the headers and half the body, then nothing more
//   "endless"     200 without a length, then line breaks until the client
//                 goes (the file need not exist)
//
// Every request is recorded with all its headers before it is answered.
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

class FaultServer {
public:
    // Throws std::runtime_error when the server does not start.
    FaultServer();
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // The folder the modes serve files from, ending with a separator.
    const std::string& Root() const { return root_; }
    // "http://127.0.0.1:<port>/<mode>/<name>".
    std::string Url(std::string_view mode, std::string_view name) const;
    // Writes a file into Root().
    void AddFile(std::string_view name, std::string_view content) const;
    // Lets every request held by "hold" be answered, and every later one at
    // once. Returns without waiting for the answers; false when the server
    // could not be reached.
    bool Release() const;

    // The requests since the start (or the last ClearRequests), oldest first;
    // waits up to `timeout` until there are at least `count` of them.
    std::vector<RecordedRequest> Requests(
        std::size_t count = 0,
        std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) const;
    void ClearRequests();

private:
    std::vector<RecordedRequest> ReadLog() const;

    TempDir dir_;
    std::string root_;
    std::uint16_t port_ = 0;
    std::unique_ptr<ChildProcess> server_;
    RequestLog log_{dir_ / "requests.log", [this] { return ReadLog(); }};
};

} // namespace testsupport
