// A server process that a test fixture owns: started with an argument vector,
// stopped (and reaped) when the object goes.
//
// The child is killed by the kernel when the thread that started it ends
// (PR_SET_PDEATHSIG), so a test process that crashes or is killed leaves no
// server behind: start fixtures on the test's main thread.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    // Starts argv[0] (a path) with the rest as its arguments. Its stderr, and
    // its stdout unless `pipeStdout`, are appended to `outputFile`; with
    // `pipeStdout` its stdout can be read with ReadLine. Throws
    // std::runtime_error when the process cannot be started.
    ChildProcess(const std::vector<std::string>& argv, const std::string& outputFile,
                 bool pipeStdout);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // True while the process has not ended.
    bool Running();

    // One line of the child's stdout without its line end; "" when none came
    // within the time-out or the child closed its stdout.
    std::string ReadLine(std::chrono::milliseconds timeout);

    // SIGTERM, up to `grace` for the process to end, then SIGKILL; always
    // reaps it. Safe to call more than once.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int stdoutFd_ = -1;
    std::string pending_;
};

} // namespace testsupport
