#include "PythonServer.h"

#include "TestSupport.h"

#include <chrono>
#include <stdexcept>

namespace testsupport {

namespace {

constexpr const char* Python = "/usr/bin/python3";
constexpr auto StartTimeout = std::chrono::seconds(10);

} // namespace

std::vector<std::string> PythonCommand(const std::string& script, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {Python, script});
    return arguments;
}

PythonServer StartPythonServer(const std::string& what, const std::string& script,
                               std::vector<std::string> arguments, const std::string& outputFile)
{
    PythonServer server;
    server.Process = std::make_unique<ChildProcess>(PythonCommand(script, std::move(arguments)), outputFile, true);
    const std::string line = server.Process->ReadLine(StartTimeout);
    if (line.rfind("PORT ", 0) != 0) {
        server.Process->Stop();
        throw std::runtime_error(what + " did not start: " + ReadFile(outputFile));
    }
    server.Port = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
    return server;
}

} // namespace testsupport
