/*
 * Installs a process-wide Qt message handler that records each message's category and text in a
 * shared list while a capture is active, and always forwards the message to the handler installed
 * before it. The constructor clears the list and installs the recorder, and the destructor stops
 * recording and puts the earlier handler back. Every reader copies the list under the same mutex,
 * and WaitFor polls that copy while pumping Qt events.
 */
#include "LogCapture.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <mutex>
#include <thread>

namespace testsupport {

namespace {

// Workers may still log while a test process exits: never destroyed.
struct Shared {
    std::mutex lock;
    std::vector<LogLine> lines;
    QtMessageHandler previous = nullptr;
    bool active = false;
};

Shared& State()
{
    // The state is allocated with new and never deleted, so Record can still lock it after static
    // destructors have run.
    static auto& s = *new Shared;
    return s;
}

void Record(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard lock(State().lock);
        if (State().active)
            State().lines.push_back({context.category ? context.category : "", message.toStdString()});
        // The earlier handler is copied under the lock and called after the lock is released, so a
        // handler that logs again does not block on this non-recursive mutex.
        previous = State().previous;
    }
    if (previous) previous(type, context, message);
}

} // namespace

LogCapture::LogCapture()
{
    std::lock_guard lock(State().lock);
    State().lines.clear();
    State().active = true;
    // Installing while holding the lock makes a message on another thread wait until
    // State().previous has been set.
    previous_ = qInstallMessageHandler(Record);
    State().previous = previous_;
}

LogCapture::~LogCapture()
{
    std::lock_guard lock(State().lock);
    State().active = false;
    qInstallMessageHandler(previous_);
}

std::vector<LogLine> LogCapture::Lines() const
{
    std::lock_guard lock(State().lock);
    return State().lines;
}

bool LogCapture::Has(const std::string& category, const std::vector<std::string>& fragments) const
{
    return Count(category, fragments) > 0;
}

std::size_t LogCapture::Count(const std::string& category, const std::vector<std::string>& fragments) const
{
    const auto lines = Lines();
    // This scans a copy from Lines(), so the lock is not held during the search. With no
    // fragments, all_of is true and every line of the category counts.
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) {
        return l.category == category
               && std::all_of(fragments.begin(), fragments.end(), [&](const std::string& f) {
                      return l.text.find(f) != std::string::npos;
                  });
    }));
}

bool LogCapture::WaitFor(const std::string& category, const std::vector<std::string>& fragments,
                         std::chrono::milliseconds timeout) const
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!Has(category, fragments)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace testsupport
