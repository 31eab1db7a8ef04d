#include "SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A folder that holds lock files must be this user's own, and nobody else may
// write in it: whoever can create or replace the lock file controls the guard.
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
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        if (error) *error = "lock folder " + folder + " is writable by other users";
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        if (error) *error = "lock folder " + folder + " is not writable: " + std::strerror(errno);
        return false;
    }
    return true;
}

// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else
// ~/.cache; "" when the home folder is unknown.
std::string CacheHome()
{
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        return cache;
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user ? user->pw_dir : nullptr;
    }
    return home && *home == '/' ? std::string(home) + "/.cache" : std::string();
}

// Creates `folder` and its missing parents, each private to this user.
bool MakeFolders(const std::string& folder, std::string* error)
{
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error) *error = "cannot create lock folder " + part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

} // namespace

std::string SingleInstance::LockFolder(std::string* error)
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string folder(runtime);
        return IsPrivateFolder(folder, error) ? folder : std::string();
    }
    // Without a runtime folder the locks go under the user's home, where no
    // other user can create the folder first (a fixed name in /tmp could be
    // taken by anyone).
    const std::string cache = CacheHome();
    if (cache.empty()) {
        if (error) *error = "no lock folder: neither XDG_RUNTIME_DIR nor a home folder is known";
        return {};
    }
    const std::string folder = cache + "/mirvex";
    if (!MakeFolders(folder, error)) return {};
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
