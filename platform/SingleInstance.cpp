#include "SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool IsPrivateFolder(const std::string& folder, std::string* error)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        if (error) *error = "lock folder " + folder + " is missing: " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        if (error) *error = "lock folder " + folder + " is not a folder of this user";
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        if (error) *error = "lock folder " + folder + " is not writable: " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

std::string SingleInstance::LockFolder(std::string* error)
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string folder(runtime);
        return IsPrivateFolder(folder, error) ? folder : std::string();
    }
    const std::string folder = "/tmp/mirvex-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = "cannot create lock folder " + folder + ": " + std::strerror(errno);
        return {};
    }
    return IsPrivateFolder(folder, error) ? folder : std::string();
}

SingleInstance::SingleInstance(std::string_view name)
{
    const std::string folder = LockFolder(&error_);
    if (folder.empty()) return;
    lockPath_ = folder + "/" + std::string(name) + ".lock";
    fd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        error_ = "cannot open lock file " + lockPath_ + ": " + std::strerror(errno);
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Acquired;
    } else if (errno == EWOULDBLOCK) {
        state_ = State::AlreadyRunning;
    } else {
        error_ = "cannot lock " + lockPath_ + ": " + std::strerror(errno);
    }
}

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0) ::close(fd_);
}

} // namespace platform
