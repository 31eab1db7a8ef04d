// The requests a server fixture records in its log, read anew from the log on
// each call: those since the start, less the ones before the last Clear.
// Servers may record a request only after the client has its reply, so
// tests wait for the records they expect.
#pragma once

#include "RecordedRequest.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace testsupport {

class RequestLog {
public:
    // `readAll` reads every request of the log, oldest first.
    explicit RequestLog(std::function<std::vector<RecordedRequest>()> readAll);

    // The requests, oldest first, once there are at least `count` of them or
    // `timeout` has passed.
    std::vector<RecordedRequest> Requests(std::size_t count, std::chrono::milliseconds timeout) const;
    // Forgets the requests recorded so far.
    void Clear();

private:
    std::vector<RecordedRequest> Read() const;

    std::function<std::vector<RecordedRequest>()> readAll_;
    std::size_t skipped_ = 0;
};

} // namespace testsupport
