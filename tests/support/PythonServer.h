// The test support's python3 scripts as child processes: the fault server and
// the message server, which announce their port on stdout, and any other
// script.
#pragma once

#include "ChildProcess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The argument vector that runs `script` with `arguments` under python3.
std::vector<std::string> PythonCommand(const std::string& script, std::vector<std::string> arguments);

struct PythonServer {
    std::unique_ptr<ChildProcess> Process;
    std::uint16_t Port = 0;
};

// Starts a server script that prints "PORT <n>" on stdout once it listens on
// 127.0.0.1; its other output goes to `outputFile`. Throws
// std::runtime_error, saying that `what` did not start and what it wrote,
// when no port comes within ten seconds.
PythonServer StartPythonServer(const std::string& what, const std::string& script,
                               std::vector<std::string> arguments, const std::string& outputFile);

} // namespace testsupport
