#include "RequestLog.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace testsupport {

RequestLog::RequestLog(std::function<std::vector<RecordedRequest>()> readAll) : readAll_(std::move(readAll)) {}

std::vector<RecordedRequest> RequestLog::Read() const
{
    std::vector<RecordedRequest> records = readAll_();
    records.erase(records.begin(),
                  records.begin() + static_cast<std::ptrdiff_t>(std::min(skipped_, records.size())));
    return records;
}

std::vector<RecordedRequest> RequestLog::Requests(std::size_t count, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::vector<RecordedRequest> records = Read();
        if (records.size() >= count || std::chrono::steady_clock::now() >= deadline) return records;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void RequestLog::Clear() { skipped_ += Read().size(); }

} // namespace testsupport
