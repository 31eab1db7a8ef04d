#include "RecordedRequest.h"

#include "platform/Text.h"

#include <thread>

namespace testsupport {

std::string RecordedRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : Headers)
        if (platform::text::EqualsIgnoringAsciiCase(key, name)) return value;
    return {};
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
