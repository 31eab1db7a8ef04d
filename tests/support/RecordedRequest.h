// One request as a test server saw it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

struct RecordedRequest {
    std::string Method; // "GET", "HEAD", ...
    std::string Target; // the request target as sent, e.g. "/a%20b.bin"
    std::string Range;  // the Range header's value; "" when there was none
    int Status = 0;     // the status the server answered with
    // Every header in the order sent, names as spelled (fault server only).
    std::vector<std::pair<std::string, std::string>> Headers;
    // The server's serial number of the connection that carried it (content
    // server only): equal numbers mean one kept-alive connection.
    long Connection = 0;
    // When the server began reading the request and when it had sent the
    // whole reply, in milliseconds of the server's clock (content server
    // only; 0 otherwise).
    std::int64_t StartMs = 0;
    std::int64_t EndMs = 0;

    // The value of the first header of that name (ignoring ASCII case); ""
    // when there is none.
    std::string Header(std::string_view name) const;
};

// The largest number of requests that were in progress at one moment, from
// their StartMs and EndMs. A request that begins in the millisecond in which
// another ends does not count as overlapping it.
std::size_t MaxConcurrent(const std::vector<RecordedRequest>& requests);

} // namespace testsupport
