/*
 * Runs the Python catalogue script in one of three modes as a ChildProcess with its stdout piped,
 * and learns from the first line it prints whether the mode got going; what it writes to stderr
 * lands in a file in a temporary folder and is quoted in exceptions.
 */
#include "CatalogueReader.h"

#include "PythonServer.h"

#include <chrono>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

constexpr auto StartTimeout = std::chrono::seconds(20);

} // namespace

// dir_ is declared before process_, so it exists when the output path is built.
CatalogueReader::CatalogueReader(const std::string& file)
    : process_(std::make_unique<ChildProcess>(
          PythonCommand(MIRVEX_CATALOGUE_READER_SCRIPT, {"read", file}),
          dir_ / "reader.out", true))
{
    if (process_->ReadLine(StartTimeout) != "reading")
        throw std::runtime_error("the catalogue reader did not start: " + ReadFile(dir_ / "reader.out"));
}

CatalogueReader::~CatalogueReader() = default;

std::vector<std::string> CatalogueReader::Stop()
{
    process_->Stop();
    std::istringstream out(ReadFile(dir_ / "reader.out"));
    std::vector<std::string> errors;
    // Stop comes first so the output is complete; a line "error: disk I/O error" yields "disk I/O
    // error".
    for (std::string line; std::getline(out, line);)
        if (line.rfind("error: ", 0) == 0) errors.push_back(line.substr(7));
    return errors;
}

bool CatalogueReader::CanStartWriting(const std::string& file)
{
    TempDir dir;
    ChildProcess probe(PythonCommand(MIRVEX_CATALOGUE_READER_SCRIPT, {"probe", file}), dir / "probe.out", true);
    const std::string answer = probe.ReadLine(StartTimeout);
    // ReadLine gives "" on a time-out, which also counts as an unexpected answer.
    if (answer != "free" && answer != "locked")
        throw std::runtime_error("the catalogue probe answered \"" + answer + "\": " + ReadFile(dir / "probe.out"));
    return answer == "free";
}

void CatalogueReader::CrashWhileWriting(const std::string& file)
{
    TempDir dir;
    ChildProcess writer(PythonCommand(MIRVEX_CATALOGUE_READER_SCRIPT, {"crash", file}), dir / "crash.out", true);
    if (writer.ReadLine(StartTimeout) != "crashing")
        throw std::runtime_error("the crashing writer did not get to its write: " + ReadFile(dir / "crash.out"));
    writer.Stop();
}

} // namespace testsupport
