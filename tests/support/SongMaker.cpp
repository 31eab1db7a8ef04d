#include "SongMaker.h"

#include "RunProgram.h"

#include <stdexcept>

namespace testsupport {

void MakeSong(const std::string& path, double seconds, int frequency)
{
    const ProgramRun run = RunProgram({"sox", "-q", "-n", "-r", "22050", "-c", "1", path, "synth",
                                       std::to_string(seconds), "sine", std::to_string(frequency), "vol", "0.3"});
    if (!run.Error.empty()) throw std::runtime_error("cannot run sox: " + run.Error);
    if (run.ExitStatus != 0) throw std::runtime_error("sox could not make the song " + path);
}

} // namespace testsupport
