// The requests a server fixture records in its log file, read anew from the
// file on each call: those since the start, less the ones before the last
// Clear. Servers may record a request only after the client has its reply,
// so tests wait for the records they expect.
#pragma once

#include "RecordedRequest.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace testsupport {

class RequestLog {
public:
    // `file` is the log the server appends to; `readAll` reads every request
    // of it, oldest first.
    RequestLog(std::filesystem::path file, std::function<std::vector<RecordedRequest>()> readAll);

    // The requests, oldest first, once there are at least `count` of them or
    // `timeout` has passed. Reads the log again each time the server writes
    // into its folder.
    std::vector<RecordedRequest> Requests(std::size_t count, std::chrono::milliseconds timeout) const;
    // Forgets the requests recorded so far.
    void Clear();

private:
    std::vector<RecordedRequest> Read() const;

    std::filesystem::path file_;
    std::function<std::vector<RecordedRequest>()> readAll_;
    std::size_t skipped_ = 0;
};

} // namespace testsupport
