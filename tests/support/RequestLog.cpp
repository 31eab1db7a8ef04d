#include "RequestLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

namespace {

// An inotify descriptor watching one folder for files written, made, closed
// or renamed into it.
class FolderWatch {
public:
    explicit FolderWatch(const std::filesystem::path& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ < 0) throw std::runtime_error(std::string("inotify_init1: ") + std::strerror(errno));
        if (::inotify_add_watch(fd_, folder.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
            const int error = errno;
            ::close(fd_);
            throw std::runtime_error("inotify_add_watch " + folder.string() + ": " + std::strerror(error));
        }
    }
    ~FolderWatch() { ::close(fd_); }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Waits until something was written into the folder or `timeout` passed,
    // and drops the events read.
    void Wait(std::chrono::milliseconds timeout) const
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 0))) <= 0)
            return;
        alignas(inotify_event) char events[4096];
        while (::read(fd_, events, sizeof events) > 0) {
        }
    }

private:
    int fd_;
};

} // namespace

RequestLog::RequestLog(std::filesystem::path file, std::function<std::vector<RecordedRequest>()> readAll)
    : file_(std::move(file)), readAll_(std::move(readAll))
{
}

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
    // Watching before the first read: a record written after it wakes the wait.
    const FolderWatch watch(file_.parent_path());
    for (;;) {
        std::vector<RecordedRequest> records = Read();
        const auto now = std::chrono::steady_clock::now();
        if (records.size() >= count || now >= deadline) return records;
        watch.Wait(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    }
}

void RequestLog::Clear() { skipped_ += Read().size(); }

} // namespace testsupport
