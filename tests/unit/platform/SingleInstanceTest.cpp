#include "platform/SingleInstance.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

TEST(SingleInstance, FallsBackToAPrivateTmpFolder)
{
    EnvGuard env(nullptr);
    SingleInstance guard("_mir_vex_test_e_");
    ASSERT_TRUE(guard) << guard.error();
    EXPECT_EQ(guard.lockPath().rfind("/tmp/mirvex-", 0), 0u) << guard.lockPath();
    struct stat st {};
    ASSERT_EQ(::stat(platform::SingleInstance::LockFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
