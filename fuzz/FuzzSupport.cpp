/*
 * Holds the fuzz helpers: memory files that code under test opens by path, one scratch folder per
 * run, cutting the input at NUL bytes, and Fail. The static scratch folder is made on first use
 * and removed at exit.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzzsupport {

MemoryFile::MemoryFile() : fd_(::memfd_create("mirvex-fuzz", MFD_CLOEXEC))
{
    if (fd_ < 0) Fail("memfd_create failed");
    // The memfd is reached by name through this /proc entry, which is Linux only.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile()
{
    ::close(fd_);
}

void MemoryFile::Write(std::string_view content)
{
    // Truncating first keeps no tail of a longer earlier content; pwrite at offset 0 ignores the
    // file offset.
    if (::ftruncate(fd_, 0) != 0
        || ::pwrite(fd_, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size()))
        Fail("cannot write a memory file");
}

std::string MemoryFile::Read() const
{
    std::string out;
    char buffer[65536];
    // pread at an explicit offset reads from the start whatever offset Write left, until it
    // returns 0.
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
        if (n < 0) Fail("cannot read a memory file");
        if (n == 0) return out;
        out.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

namespace {

void RemoveScratchFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(ScratchFolder(), ec);
}

} // namespace

const std::string& ScratchFolder()
{
    // Leaked on purpose, so the string is still alive when the atexit handler reads it.
    static const auto& folder = *new std::string([] {
        // A memory file system where there is one: the code under test
        // syncs what it writes, which would otherwise set the pace.
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = tmp && *tmp ? tmp : std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/mirvex-fuzz.XXXXXX";
        if (!::mkdtemp(pattern.data())) Fail("cannot make a scratch folder");
        return pattern + "/";
    }());
    static const bool registered = std::atexit(RemoveScratchFolder) == 0;
    (void)registered;
    return folder;
}

std::vector<std::string_view> Split(std::string_view input, std::size_t parts)
{
    std::vector<std::string_view> out;
    // Split("a\0b\0c", 2) gives "a" and "b\0c"; Split("a", 3) gives "a", "", "".
    while (out.size() + 1 < parts) {
        const auto nul = input.find('\0');
        if (nul == std::string_view::npos) break;
        out.push_back(input.substr(0, nul));
        input.remove_prefix(nul + 1);
    }
    out.push_back(input);
    out.resize(parts);
    return out;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    // abort, not exit, so libFuzzer records the input as a crash.
    std::abort();
}

} // namespace fuzzsupport
