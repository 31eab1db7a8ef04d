// Starting another program: an argument vector, never a shell string. The
// child inherits this process's environment and, unless a working folder is
// given, its current folder; nobody waits for it (a background reaper
// collects its exit status).
#pragma once

#include <string>
#include <vector>

namespace platform::process {

struct Started {
    std::string Error; // why the program could not be started; empty when it was
    explicit operator bool() const noexcept { return Error.empty(); }
};

// Starts `program` with `args` (not including the program itself). A bare
// name (no separator) is taken from the current folder, not searched on PATH.
// `workingFolder`, when not empty, is the child's current folder. A failure
// is the caller's to report.
Started Start(const std::string& program, const std::vector<std::string>& args = {},
              const std::string& workingFolder = {});

} // namespace platform::process
