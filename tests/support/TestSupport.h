// Helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes. `path()` ends with a separator.
class TempDir {
public:
    TempDir();
    // A folder inside `parent` rather than the system's temporary folder.
    explicit TempDir(const std::string& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// Lowers the process's file size limit while it lives, as a full disk would
// stop writes: a write past `bytes` fails (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long saved_ = 0;
    void (*handler_)(int) = nullptr;
};

// A port on 127.0.0.1 that refuses every connection while the object lives:
// a socket bound to it but not listening, so that nobody else takes the port
// meanwhile.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// `size` bytes of every value, the same for the same seed.
std::string RandomBytes(std::size_t size, unsigned seed);

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
// Whether the file at `path` holds exactly `expected`; a failure tells the
// sizes rather than printing binary contents.
::testing::AssertionResult FileHolds(const std::string& path, const std::string& expected);

// Processes UI events until `done` is true or the time-out passes; returns
// `done()` at the end.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace testsupport
