// Runs another program to its end: an argument vector (the program searched
// on PATH), this process's environment, output and current folder.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProgramRun {
    std::string Error;   // why the program could not be started; empty when it was
    int ExitStatus = -1; // its exit status; -1 when a signal ended it
};

ProgramRun RunProgram(std::vector<std::string> args);

} // namespace testsupport
