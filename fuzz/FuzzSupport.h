// Helpers shared by the fuzz targets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {

// A file that lives in memory (memfd), with a path that open() accepts, for
// code under test that reads or writes files by name.
class MemoryFile {
public:
    MemoryFile();
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& Path() const { return path_; }
    void Write(std::string_view content); // replaces the content
    std::string Read() const;

private:
    int fd_;
    std::string path_;
};

// A private folder for the whole run (made on first use, removed at exit;
// in /dev/shm unless TMPDIR is set), for code that needs a real folder.
const std::string& ScratchFolder();

// The input cut at its NUL bytes into `parts` parts: the last part takes the
// rest, NUL bytes and all; parts the input lacks are empty.
std::vector<std::string_view> Split(std::string_view input, std::size_t parts);

// Stops the run with `what` on stderr: libFuzzer saves the input as a crash.
[[noreturn]] void Fail(const char* what);

} // namespace fuzzsupport
