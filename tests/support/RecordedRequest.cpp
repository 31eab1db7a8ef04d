#include "RecordedRequest.h"

#include "platform/Text.h"

#include <algorithm>

namespace testsupport {

std::string RecordedRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : Headers)
        if (platform::text::EqualsIgnoringAsciiCase(key, name)) return value;
    return {};
}

std::size_t MaxConcurrent(const std::vector<RecordedRequest>& requests)
{
    // The most come together when one of them begins: count, at each start,
    // the requests that began no later and have not ended yet.
    std::size_t most = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const std::int64_t t = requests[i].StartMs;
        std::size_t now = 1;
        for (std::size_t j = 0; j < requests.size(); ++j)
            if (j != i && requests[j].StartMs <= t && t < requests[j].EndMs) ++now;
        most = std::max(most, now);
    }
    return most;
}

} // namespace testsupport
