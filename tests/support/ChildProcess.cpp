/*
 * Starts a program with fork and execv, sending its stderr, and its stdout unless a pipe is asked
 * for, to a file opened for appending. ReadLine splits the pipe's bytes into lines and keeps any
 * rest in pending_ for the next call. Running and Stop share reaped_, so the child is waited for
 * only once.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void RunChild(char* const* argv, int outputFd, int stdoutWriteFd, pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127); // the parent died before the line above
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    ::dup2(stdoutWriteFd >= 0 ? stdoutWriteFd : outputFd, STDOUT_FILENO);
    ::dup2(outputFd, STDERR_FILENO);
    // Sockets and files of the test process are no business of the server.
    ::close_range(3, ~0U, 0);
    ::execv(argv[0], argv);
    ::_exit(127);
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& outputFile,
                           bool pipeStdout)
{
    // execv needs mutable, null-terminated char* arguments; the copies live until the fork, which
    // gives the child its own.
    std::vector<std::string> args = argv;
    std::vector<char*> rawArgs;
    for (auto& a : args) rawArgs.push_back(a.data());
    rawArgs.push_back(nullptr);

    // O_CLOEXEC keeps this descriptor out of other programs; the dup2 in the child makes copies
    // without that flag.
    const int outputFd =
        ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (outputFd < 0) throw std::runtime_error("cannot create " + outputFile);
    int pipeFds[2] = {-1, -1};
    if (pipeStdout && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(outputFd);
        throw std::runtime_error("pipe failed");
    }
    // Taken before fork, so the child can tell whether it has been reparented.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) RunChild(rawArgs.data(), outputFd, pipeFds[1], parent);
    ::close(outputFd);
    // Once the parent's write end is closed, read returns 0 when the child exits, instead of
    // ReadLine waiting out its time-out.
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    stdoutFd_ = pipeFds[0];
    if (pid_ < 0) {
        if (stdoutFd_ >= 0) ::close(stdoutFd_);
        throw std::runtime_error("fork failed");
    }
}

ChildProcess::~ChildProcess()
{
    Stop();
    if (stdoutFd_ >= 0) ::close(stdoutFd_);
}

bool ChildProcess::Running()
{
    if (reaped_) return false;
    int status = 0;
    // WNOHANG returns 0 while the child runs; reaped_ keeps a collected pid from being waited for
    // again.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (stdoutFd_ < 0 || left.count() <= 0) return {};
        pollfd p{stdoutFd_, POLLIN, 0};
        // On a time-out or an interruption the loop recomputes what is left, so it still ends at
        // the fixed deadline.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::read(stdoutFd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // 0 means the child closed its stdout; an unfinished line left in pending_ is not
        // returned.
        if (n <= 0) return {};
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

void ChildProcess::Stop(std::chrono::milliseconds grace)
{
    if (pid_ <= 0 || !Running()) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (Running()) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        // After SIGKILL the wait blocks, retrying on EINTR, so the process is gone when Stop
        // returns.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
}

} // namespace testsupport
