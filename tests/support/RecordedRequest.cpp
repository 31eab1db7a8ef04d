#include "RecordedRequest.h"

#include "platform/Text.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace testsupport {

std::string RecordedRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : Headers)
        if (platform::text::EqualsIgnoringAsciiCase(key, name)) return value;
    return {};
}

std::size_t MaxConcurrent(const std::vector<RecordedRequest>& requests)
{
    // Sweep over the start (+1) and end (-1) events in time order; at equal
    // times the ends come first.
    std::vector<std::pair<std::int64_t, int>> events;
    for (const auto& r : requests) {
        events.emplace_back(r.StartMs, +1);
        events.emplace_back(r.EndMs, -1);
    }
    std::sort(events.begin(), events.end());
    std::size_t now = 0;
    std::size_t most = 0;
    for (const auto& [time, step] : events) {
        if (step > 0) most = std::max(most, ++now);
        else if (now > 0) --now;
    }
    return most;
}

std::vector<RecordedRequest> WaitForRecords(
    const std::function<std::vector<RecordedRequest>()>& read, std::size_t count,
    std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::vector<RecordedRequest> records = read();
        if (records.size() >= count || std::chrono::steady_clock::now() >= deadline) return records;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace testsupport
