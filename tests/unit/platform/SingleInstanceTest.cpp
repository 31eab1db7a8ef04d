#include "platform/SingleInstance.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::SingleInstance;

namespace {

// Runs `body` in a child process and returns its exit code.
int InChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class EnvGuard {
public:
    explicit EnvGuard(const char* value) : old_(std::getenv("XDG_RUNTIME_DIR"))
    {
        if (value) ::setenv("XDG_RUNTIME_DIR", value, 1); else ::unsetenv("XDG_RUNTIME_DIR");
    }
    ~EnvGuard() { ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1); }

private:
    std::string old_;
};

} // namespace

TEST(SingleInstance, SecondCopyInAnotherProcessIsRefused)
{
    SingleInstance first("_mir_vex_test_a_");
    ASSERT_EQ(first.state(), SingleInstance::State::Acquired) << first.error();
    const int childState = InChild([] {
        SingleInstance second("_mir_vex_test_a_");
        return static_cast<int>(second.state());
    });
    EXPECT_EQ(childState, static_cast<int>(SingleInstance::State::AlreadyRunning));

    // Another name is another guard.
    SingleInstance other("_mir_vex_test_b_");
    EXPECT_TRUE(other);
}

TEST(SingleInstance, GuardIsFreeAgainWhenTheHolderEnds)
{
    // The holder exits without any clean-up: the kernel drops the lock.
    EXPECT_EQ(InChild([] {
                  new SingleInstance("_mir_vex_test_c_"); // never released by hand
                  return 0;
              }),
              0);
    SingleInstance after("_mir_vex_test_c_");
    EXPECT_TRUE(after);
}

TEST(SingleInstance, UnusableLockFolderIsReportedAsFailure)
{
    testsupport::TempDir dir;
    const std::string missing = dir / "missing";
    {
        EnvGuard env(missing.c_str());
        SingleInstance guard("_mir_vex_test_d_");
        EXPECT_EQ(guard.state(), SingleInstance::State::Failed);
        EXPECT_NE(guard.error().find("missing"), std::string::npos) << guard.error();
    }
    if (::geteuid() != 0) { // root may write anywhere
        const std::string readOnly = dir / "ro";
        ::mkdir(readOnly.c_str(), 0500);
        EnvGuard env(readOnly.c_str());
        SingleInstance guard("_mir_vex_test_d_");
        EXPECT_EQ(guard.state(), SingleInstance::State::Failed);
    }
}

// Without XDG_RUNTIME_DIR the guard uses a folder under the user's home, so a
// /tmp/mirvex-<uid> that another user made first cannot keep the program from
// starting. Runs in a child process with a private /tmp (a mount namespace),
// so the machine's /tmp is never touched.
TEST(SingleInstance, WithoutRuntimeFolderUsesAPrivateFolderUnderHome)
{
    testsupport::TempDir dir;
    const std::string home = dir / "home";
    ::mkdir(home.c_str(), 0755);
    // cacheHome: the value of XDG_CACHE_HOME, none for unset.
    struct Case { const char* name; std::optional<std::string> cacheHome; std::string folder; mode_t before; bool ok; };
    const Case cases[] = {
        {"default cache folder", std::nullopt, home + "/.cache/mirvex", 0, true},
        {"XDG_CACHE_HOME", dir / "xdg", dir / "xdg/mirvex", 0, true},
        {"relative XDG_CACHE_HOME is ignored", "rel", home + "/.cache/mirvex", 0, true},
        {"existing private folder", dir / "old", dir / "old/mirvex", 0700, true},
        {"folder others may write", dir / "open", dir / "open/mirvex", 0777, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) {
            std::filesystem::create_directories(c.folder);
            ::chmod(c.folder.c_str(), c.before);
        }
        const int result = InChild([&] {
            if (::unshare(CLONE_NEWNS) != 0
                || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return 77;
            // The test's folder may itself be in /tmp: it is carried over
            // into the private /tmp at the same path.
            const int keep = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (keep < 0 || ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0) return 77;
            std::error_code ec;
            std::filesystem::create_directories(dir.path(), ec);
            const std::string kept = "/proc/self/fd/" + std::to_string(keep);
            if (::mount(kept.c_str(), dir.path().c_str(), nullptr, MS_BIND, nullptr) != 0) return 77;
            // Another user got there first.
            const std::string foreign = "/tmp/mirvex-" + std::to_string(::getuid());
            if (::mkdir(foreign.c_str(), 0700) != 0 || ::chown(foreign.c_str(), 65534, 65534) != 0)
                return 78;
            ::unsetenv("XDG_RUNTIME_DIR");
            ::setenv("HOME", home.c_str(), 1);
            if (c.cacheHome) ::setenv("XDG_CACHE_HOME", c.cacheHome->c_str(), 1);
            else ::unsetenv("XDG_CACHE_HOME");
            SingleInstance guard("_mir_vex_test_e_");
            if (!c.ok) return guard.state() == SingleInstance::State::Failed
                                      && guard.error().find("other users") != std::string::npos
                                  ? 0 : 1;
            struct stat st {};
            if (!guard || guard.lockPath() != c.folder + "/_mir_vex_test_e_.lock"
                || ::stat(c.folder.c_str(), &st) != 0 || (st.st_mode & 0777) != 0700)
                return 2;
            return 0;
        });
        if (result == 77) GTEST_SKIP() << "no private /tmp: needs mount namespaces";
        EXPECT_EQ(result, 0);
    }
}
