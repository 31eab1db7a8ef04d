// Starting another program: an argument vector, never a shell string. The
// child inherits this process's environment and, unless a working folder is
// given, its current folder; nobody waits for it (a background reaper
// collects its exit status).
#pragma once

#include <string>
#include <vector>

namespace platform::process {

// Starts `program` with `args` (not including the program itself). A bare
// name (no separator) is taken from the current folder, not searched on PATH.
// `workingFolder`, when not empty, is the child's current folder. True when
// the program was started.
bool Start(const std::string& program, const std::vector<std::string>& args = {},
           const std::string& workingFolder = {});

} // namespace platform::process
