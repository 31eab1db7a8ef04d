// One running copy per name and user: an exclusive lock on a file named after
// the guard in the user's runtime folder ($XDG_RUNTIME_DIR, or, when that is
// not set, the folder "mirvex" in the user's cache folder, $XDG_CACHE_HOME or
// ~/.cache, created private to the user). The folder must belong to the user
// and be writable by nobody else. The kernel drops the lock when the process
// ends, however it ends.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class SingleInstance {
public:
    enum class State { Acquired, AlreadyRunning, Failed };

    // Tries to take the guard `name` (for example "_mir_vex_pro_").
    explicit SingleInstance(std::string_view name);
    ~SingleInstance(); // releases the guard
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    State state() const { return state_; }
    explicit operator bool() const { return state_ == State::Acquired; }
    // Why the guard failed (State::Failed), for a message to the user.
    const std::string& error() const { return error_; }
    // The lock file used, for tests and messages.
    const std::string& lockPath() const { return lockPath_; }

    // The folder that holds the lock files; "" with `error` set when there is
    // no usable one.
    static std::string LockFolder(std::string* error = nullptr);

private:
    State state_ = State::Failed;
    int fd_ = -1;
    std::string lockPath_;
    std::string error_;
};

} // namespace platform
