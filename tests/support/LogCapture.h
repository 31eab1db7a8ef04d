#pragma once
// Records the log lines written while it lives (from any thread), and still
// passes them on to the handler that was installed before it.
#include <QtGlobal>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

struct LogLine {
    std::string category; // "mirvex.http", ...
    std::string text;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    // True when a line of the category holds every one of the fragments.
    bool Has(const std::string& category, const std::vector<std::string>& fragments) const;
    // How many lines of the category hold every one of the fragments.
    std::size_t Count(const std::string& category, const std::vector<std::string>& fragments) const;
    // Waits (pumping the UI thread's events) until Has() is true or the time is up.
    bool WaitFor(const std::string& category, const std::vector<std::string>& fragments,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    QtMessageHandler previous_;
};

} // namespace testsupport
