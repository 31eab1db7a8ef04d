/*
 * Starts a program through posix_spawn from an explicit argument vector, optionally in another
 * working folder. A detached thread then waits for the child.
 */
#include "Process.h"

#include "Files.h"
#include "Paths.h"

#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform::process {

namespace {

// Destroys the file actions on every return path of Start, including the early returns.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { ::posix_spawn_file_actions_init(&actions); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

} // namespace

Started Start(const std::string& program, const std::vector<std::string>& args,
              const std::string& workingFolder)
{
    std::string path = files::Resolve(program);
    // posix_spawn does not search PATH; the "./" makes a bare name run from the current folder.
    if (!paths::HasFolderPart(path)) path = "./" + path;

    std::vector<std::string> argvText;
    argvText.reserve(args.size() + 1);
    argvText.push_back(path);
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    FileActions fileActions;
    if (!workingFolder.empty() &&
        ::posix_spawn_file_actions_addchdir_np(&fileActions.actions, workingFolder.c_str()) != 0)
        return {"the working folder cannot be set"};
    pid_t pid = 0;
    // posix_spawn returns its error number rather than setting errno.
    if (const int error = ::posix_spawn(&pid, path.c_str(), &fileActions.actions, nullptr, argv.data(), environ))
        return {std::strerror(error)};
    // Waiting reaps the child so that it does not stay a zombie; the thread outlives Start.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return {};
}

} // namespace platform::process
