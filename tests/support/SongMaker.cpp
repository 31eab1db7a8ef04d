#include "SongMaker.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace testsupport {

void MakeSong(const std::string& path, double seconds, int frequency)
{
    std::vector<std::string> args = {"sox", "-q", "-n", "-r", "22050", "-c", "1", path,
                                     "synth", std::to_string(seconds), "sine",
                                     std::to_string(frequency), "vol", "0.3"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "sox", nullptr, nullptr, argv.data(), environ);
    if (rc != 0) throw std::runtime_error("cannot run sox: " + std::string(std::strerror(rc)));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("sox could not make the song " + path);
}

} // namespace testsupport
