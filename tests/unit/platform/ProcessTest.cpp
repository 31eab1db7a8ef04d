/*
 * Tests that platform::process::Start runs a program named bare or by path, passes each argument
 * through unchanged, and reports failure when the program or working folder is missing. Each test
 * writes a small shell script into a temporary folder, changes the current folder with InFolder,
 * and then polls with PumpUntil until the script's output file holds the expected text before
 * comparing it.
 */
#include "platform/Process.h"

#include "TestSupport.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <unistd.h>

using testsupport::TempDir;

namespace {

// Switches the current folder for one test.
class InFolder {
public:
    // get_current_dir_name returns a malloc'd copy of the folder, so the destructor releases it
    // with std::free.
    explicit InFolder(const std::string& folder) : old_(::get_current_dir_name())
    {
        EXPECT_EQ(::chdir(folder.c_str()), 0);
    }
    // Goes back to the saved folder so that later tests start where they began. A failing chdir
    // here is ignored.
    ~InFolder()
    {
        (void)::chdir(old_);
        std::free(old_);
    }

private:
    char* old_;
};

} // namespace

TEST(Process, BareNameRunsFromTheCurrentFolderWithItsArgumentsVerbatim)
{
    TempDir dir;
    testsupport::WriteFile(dir / "update",
                           "#!/bin/sh\npwd > out.txt\nfor a in \"$@\"; do echo \"[$a]\" >> out.txt; done\n");
    ASSERT_TRUE(platform::files::MakeExecutable(dir / "update"));
    InFolder cd(dir.path());
    // A shell would split and expand these; an argument vector keeps them.
    ASSERT_TRUE(platform::process::Start("Update", {"mirvex.new", "a b; rm -rf x", "$HOME"}));
    // Waits for the last argument's line, because out.txt grows line by line and may be read while
    // the script is still writing.
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        return testsupport::ReadFile(dir / "out.txt").find("$HOME") != std::string::npos;
    }));
    // dir.path() is taken to end in a separator, which pwd does not print, so the last character
    // is dropped: "/t/x/" becomes "/t/x".
    const std::string expectedFolder = dir.path().substr(0, dir.path().size() - 1);
    EXPECT_EQ(testsupport::ReadFile(dir / "out.txt"),
              expectedFolder + "\n[mirvex.new]\n[a b; rm -rf x]\n[$HOME]\n");
}

TEST(Process, MissingProgramIsAFailureAndPathIsNotSearched)
{
    TempDir dir;
    InFolder cd(dir.path());
    EXPECT_FALSE(platform::process::Start("no-such-program"));
    EXPECT_FALSE(platform::process::Start("sh", {"-c", "true"})); // not taken from PATH
}

TEST(Process, FullPathRunsInTheGivenWorkingFolder)
{
    TempDir program, elsewhere;
    testsupport::WriteFile(program / "update", "#!/bin/sh\npwd > out.txt\n");
    ASSERT_TRUE(platform::files::MakeExecutable(program / "update"));
    InFolder cd(elsewhere.path());
    // The third argument is the working folder, so the script's pwd and out.txt belong to program
    // and not to the current folder elsewhere.
    ASSERT_TRUE(platform::process::Start(program / "update", {}, program.path()));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !testsupport::ReadFile(program / "out.txt").empty(); }));
    EXPECT_EQ(testsupport::ReadFile(program / "out.txt"),
              program.path().substr(0, program.path().size() - 1) + "\n");
    EXPECT_FALSE(platform::files::FileExists(elsewhere / "out.txt"));
    // If the given working folder does not exist, Start reports failure.
    EXPECT_FALSE(platform::process::Start(program / "update", {}, elsewhere / "missing"));
}
