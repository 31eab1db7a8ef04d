#include "platform/Files.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace platform::files;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(Files, NamesMatchIgnoringCase)
{
    TempDir dir;
    WriteFile(dir / "Mirvex.new", "new program");
    EXPECT_EQ(Resolve(dir / "mirvex.new"), dir / "Mirvex.new");
    EXPECT_EQ(Resolve(dir / "MIRVEX.NEW"), dir / "Mirvex.new");
    EXPECT_EQ(Resolve(dir / "absent"), dir / "absent");
    EXPECT_TRUE(FileExists(dir / "mirvex.NEW"));
    EXPECT_FALSE(FileExists(dir / "mirvex.ne"));
    // Unless asked for the very spelling.
    EXPECT_TRUE(FileExistsAsSpelled(dir / "Mirvex.new"));
    EXPECT_FALSE(FileExistsAsSpelled(dir / "mirvex.new"));
    ASSERT_TRUE(CreateFolders(dir / "folder"));
    EXPECT_FALSE(FileExistsAsSpelled(dir / "folder"));
    EXPECT_FALSE(FileExistsAsSpelled(""));
}

TEST(Files, ExactSpellingWinsOverACaseVariant)
{
    TempDir dir;
    WriteFile(dir / "a.txt", "lower");
    WriteFile(dir / "A.txt", "upper");
    EXPECT_EQ(Resolve(dir / "A.txt"), dir / "A.txt");
    // No exact match: the first variant in byte order ("A.txt") is meant.
    EXPECT_TRUE(DeleteFile(dir / "a.TXT"));
    EXPECT_NE(::access((dir / "A.txt").c_str(), F_OK), 0);
    EXPECT_EQ(ReadFile(dir / "a.txt"), "lower");
}

TEST(Files, ListsAFolderInNameOrderIgnoringCase)
{
    TempDir dir;
    // Created in an order unlike the listing's, so the raw directory order
    // would show.
    for (const char* name : {"p.jpg", "b.JPG", "D.png", "a.jpg", "C.bmp", "_x.jpg", "a10.jpg", "A.jpg", "a9.jpg"})
        WriteFile(dir / name, name);
    ASSERT_TRUE(CreateFolders(dir / "B-folder"));
    ASSERT_EQ(::symlink("B-folder", (dir / "link").c_str()), 0);

    std::vector<std::string> names;
    std::vector<std::string> folders;
    for (const FolderEntry& e : ListFolder(dir.path())) {
        names.push_back(e.Name);
        if (e.IsFolder) folders.push_back(e.Name);
    }
    // Upper-case folding puts "_" after the letters; names equal ignoring
    // case come in byte order; digits compare as characters.
    EXPECT_EQ(names, (std::vector<std::string>{"A.jpg", "a.jpg", "a10.jpg", "a9.jpg", "B-folder", "b.JPG",
                                                "C.bmp", "D.png", "link", "p.jpg", "_x.jpg"}));
    EXPECT_EQ(folders, (std::vector<std::string>{"B-folder", "link"}));
    EXPECT_TRUE(ListFolder(dir / "missing").empty());
}

TEST(Files, FoldersAreNeitherFilesNorDeleted)
{
    TempDir dir;
    ASSERT_TRUE(CreateFolders(dir / "x/y/z"));
    EXPECT_TRUE(FolderExists(dir / "x/y/z"));
    EXPECT_FALSE(FileExists(dir / "x"));
    EXPECT_FALSE(DeleteFile(dir / "x"));
    EXPECT_TRUE(CreateFolders(dir / "x/y/z/")); // already there
}

TEST(Files, CreateFoldersFailsUnderAFile)
{
    TempDir dir;
    WriteFile(dir / "plain", "");
    EXPECT_FALSE(CreateFolders(dir / "plain/sub"));
}

TEST(Files, RenameNeverOverwritesButReplaceDoes)
{
    TempDir dir;
    WriteFile(dir / "mirvex.etd", "new");
    WriteFile(dir / "mirvex.NEW", "old");
    EXPECT_FALSE(RenameFile(dir / "mirvex.etd", dir / "Mirvex.new")); // exists ignoring case
    EXPECT_EQ(ReadFile(dir / "mirvex.NEW"), "old");

    EXPECT_TRUE(ReplaceFile(dir / "mirvex.etd", dir / "Mirvex.new"));
    EXPECT_EQ(ReadFile(dir / "mirvex.NEW"), "new"); // the existing spelling is kept
    EXPECT_FALSE(FileExists(dir / "mirvex.etd"));

    EXPECT_TRUE(RenameFile(dir / "mirvex.new", dir / "Mirvex"));
    EXPECT_EQ(ReadFile(dir / "Mirvex"), "new");
    EXPECT_FALSE(RenameFile(dir / "missing", dir / "other"));
}

TEST(Files, DeleteUntilGoneIsBoundedAndReports)
{
    TempDir dir;
    WriteFile(dir / "Update", "x");
    EXPECT_TRUE(DeleteUntilGone(dir / "update"));
    EXPECT_FALSE(FileExists(dir / "Update"));
    EXPECT_TRUE(DeleteUntilGone(dir / "never-there"));

    // A name that stays (a folder cannot be deleted as a file) ends the loop
    // after its bound with a failure.
    ASSERT_TRUE(CreateFolders(dir / "stuck"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(DeleteUntilGone(dir / "stuck", Retry{std::chrono::milliseconds(5), 4}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Files, RenameUntilDoneWaitsForTheTargetToGo)
{
    TempDir dir;
    WriteFile(dir / "new", "n");
    WriteFile(dir / "target", "old");
    std::thread remover([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        DeleteFile(dir / "target");
    });
    EXPECT_TRUE(RenameUntilDone(dir / "new", dir / "target", Retry{std::chrono::milliseconds(10), 500}));
    remover.join();
    EXPECT_EQ(ReadFile(dir / "target"), "n");
    EXPECT_FALSE(RenameUntilDone(dir / "new", dir / "target", Retry{std::chrono::milliseconds(1), 3}));
}

TEST(Files, MakeExecutableSetsTheExecuteBits)
{
    TempDir dir;
    WriteFile(dir / "prog", "#!/bin/sh\n");
    ::chmod((dir / "prog").c_str(), 0644);
    ASSERT_TRUE(MakeExecutable(dir / "PROG"));
    struct stat st {};
    ::stat((dir / "prog").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

TEST(Files, InstallProgramRenamesTheNewFileOverTheProgramWithItsExecuteBits)
{
    TempDir dir;
    WriteFile(dir / "Mirvex", "old");
    WriteFile(dir / "Mirvex.new", "new");
    ::chmod((dir / "Mirvex.new").c_str(), 0640);
    const ProgramInstall installed = InstallProgram(dir / "mirvex.new", dir / "mirvex");
    ASSERT_TRUE(installed) << installed.Refusal;
    EXPECT_EQ(ReadFile(dir / "Mirvex"), "new"); // the program's spelling stays
    EXPECT_EQ(ModeOf(dir / "Mirvex") & 07777, 0750u);
    EXPECT_EQ(::access((dir / "Mirvex.new").c_str(), F_OK), -1);
    // No program there yet is no refusal.
    WriteFile(dir / "other.new", "x");
    EXPECT_TRUE(InstallProgram(dir / "other.new", dir / "other"));
}

TEST(Files, InstallProgramRefusesWhatItCannotTakeThroughOneDescriptor)
{
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make; // makes "new" beside "program" and "outside/file"
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"a link to an outside file", [](const TempDir& d) { ::symlink((d / "outside/file").c_str(), (d / "new").c_str()); },
         "is a link"},
        {"a hard link to an outside file", [](const TempDir& d) { ::link((d / "outside/file").c_str(), (d / "new").c_str()); },
         "has other names"},
        {"a hard link to the program", [](const TempDir& d) { ::link((d / "program").c_str(), (d / "new").c_str()); },
         "is the program file itself"},
        {"a named pipe", [](const TempDir& d) { ::mkfifo((d / "new").c_str(), 0600); }, "not a regular file"},
        {"a program that is a link",
         [](const TempDir& d) {
             WriteFile(d / "new", "new");
             ::unlink((d / "program").c_str());
             ::symlink((d / "outside/file").c_str(), (d / "program").c_str());
         },
         "would replace a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "program", "old");
        ::chmod((dir / "program").c_str(), 0755);
        CreateFolders(dir / "outside");
        WriteFile(dir / "outside/file", "outside");
        ::chmod((dir / "outside/file").c_str(), 0600);
        c.make(dir);
        const mode_t programMode = ModeOf(dir / "program");
        const ProgramInstall installed = InstallProgram(dir / "new", dir / "program");
        EXPECT_FALSE(installed);
        EXPECT_NE(installed.Refusal.find(c.refusal), std::string::npos) << installed.Refusal;
        EXPECT_EQ(ModeOf(dir / "outside/file") & 07777, 0600u);
        EXPECT_EQ(ReadFile(dir / "outside/file"), "outside");
        EXPECT_EQ(ModeOf(dir / "program"), programMode);
        EXPECT_NE(ModeOf(dir / "new"), 0u); // left where it was, for the caller to remove
    }
}

TEST(Files, InstallProgramRefusesAFileOfAnotherUser)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TempDir dir;
    WriteFile(dir / "program", "old");
    WriteFile(dir / "new", "new");
    ASSERT_EQ(::chown((dir / "new").c_str(), 65534, 65534), 0);
    const ProgramInstall installed = InstallProgram(dir / "new", dir / "program");
    EXPECT_NE(installed.Refusal.find("is not the user's own file"), std::string::npos) << installed.Refusal;
    EXPECT_EQ(ReadFile(dir / "program"), "old");
}

// ---- What the updater can act on -------------------------------------------

namespace {

// The user the checks run as: "nobody", in a child process, when the test
// runs as root (whom no folder keeps from writing), else the test's own user.
struct CheckingUser {
    static constexpr uid_t Nobody = 65534;
    static bool IsRoot() { return ::geteuid() == 0; }

    // Gives `path` to that user.
    static void Own(const std::string& path)
    {
        if (IsRoot()) {
            ASSERT_EQ(::lchown(path.c_str(), Nobody, Nobody), 0) << path;
        }
    }

    // A folder that user may look into but not write.
    static void Lock(const std::string& folder)
    {
        ASSERT_EQ(::chmod(folder.c_str(), IsRoot() ? 0755 : 0555), 0);
    }

    // Runs `check` as that user and hands back what it returned.
    static std::string Run(const std::function<std::string()>& check)
    {
        if (!IsRoot()) return check();
        int out[2];
        if (::pipe(out) != 0) return "no pipe";
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(out[0]);
            if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) ::_exit(1);
            const std::string text = check();
            const ssize_t written = ::write(out[1], text.data(), text.size());
            ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
        }
        ::close(out[1]);
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "the child failed";
    }
};

} // namespace

// The main program hands a new program over only when the updater can act on
// it (put it in place, or remove it when it refuses it), and the updater
// goes by the same rule: a new file it could not remove would come back at
// every start.
TEST(Files, TheUpdaterActsOnlyOnTheUsersOwnNewFileInAFolderTheUserCanWrite)
{
    struct Case {
        const char* what;
        bool anotherUsersFile; // only root can make one
        bool lockedFolder;
        bool link;
        const char* refusal; // "" when the updater can act on it
    };
    const Case cases[] = {
        {"the user's own file", false, false, false, ""},
        {"another user's file", true, false, false, "is not the user's own file"},
        {"a folder the user cannot write", false, true, false, "lies in a folder the user cannot write"},
        {"another user's file in a folder the user cannot write", true, true, false, "is not the user's own file"},
        {"a link to the user's own file", false, false, true, "is a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.anotherUsersFile && !CheckingUser::IsRoot()) continue;
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string folder = dir / "program/";
        ASSERT_TRUE(CreateFolders(folder));
        CheckingUser::Own(folder);
        WriteFile(folder + "Mirvex", "old");
        CheckingUser::Own(folder + "Mirvex");
        WriteFile(folder + "own", "new");
        CheckingUser::Own(folder + "own");
        if (c.link)
            ASSERT_EQ(::symlink((folder + "own").c_str(), (folder + "Mirvex.new").c_str()), 0);
        else
            WriteFile(folder + "Mirvex.new", "new");
        if (!c.anotherUsersFile) CheckingUser::Own(folder + "Mirvex.new");
        if (c.lockedFolder) {
            ASSERT_EQ(::lchown(folder.c_str(), ::geteuid(), ::getegid()), 0);
            CheckingUser::Lock(folder);
        }

        const std::string seen = CheckingUser::Run([&] {
            const std::string refusal = NewProgramRefusal(folder + "mirvex.new");
            return refusal + "|" + InstallProgram(folder + "mirvex.new", folder + "Mirvex").Refusal;
        });
        ::chmod(folder.c_str(), 0755);
        const std::string refusal = seen.substr(0, seen.find('|'));
        const std::string install = seen.substr(seen.find('|') + 1);
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        EXPECT_EQ(refusal.empty(), std::string(c.refusal).empty()) << refusal;
        if (refusal.empty()) {
            EXPECT_EQ(install, "");
            EXPECT_EQ(ReadFile(folder + "Mirvex"), "new");
        } else {
            EXPECT_EQ(install, refusal); // the updater refuses it for the same reason
            EXPECT_EQ(ReadFile(folder + "Mirvex"), "old");
        }
    }
}

// The stamp tells whether the start would hand over the same file again: it
// changes with the file (also one of the same size and time under the name)
// and with its content, not with a look at it.
TEST(Files, AFileStampChangesWithTheFileAndItsContent)
{
    TempDir dir;
    WriteFile(dir / "Mirvex.new", "new program");
    const std::string first = FileStamp(dir / "mirvex.new");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(FileStamp(dir / "Mirvex.new"), first);
    EXPECT_EQ(ReadFile(dir / "Mirvex.new"), "new program");
    EXPECT_EQ(FileStamp(dir / "Mirvex.new"), first);

    // Another file, same size and time, renamed into its place.
    struct stat st {};
    ASSERT_EQ(::stat((dir / "Mirvex.new").c_str(), &st), 0);
    WriteFile(dir / "other", "NEW PROGRAM");
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "other").c_str(), times, 0), 0);
    ASSERT_TRUE(ReplaceFile(dir / "other", dir / "Mirvex.new"));
    const std::string replaced = FileStamp(dir / "Mirvex.new");
    EXPECT_NE(replaced, first);

    // The same file written again.
    WriteFile(dir / "Mirvex.new", "new program, longer");
    EXPECT_NE(FileStamp(dir / "Mirvex.new"), replaced);

    EXPECT_EQ(FileStamp(dir / "missing"), "");
}

TEST(Files, AMissingNewProgramIsNoneTheUpdaterCanActOn)
{
    TempDir dir;
    EXPECT_EQ(NewProgramRefusal(dir / "mirvex.new"), "is missing");
}

TEST(Files, InstallProgramRefusesANewFileSwappedAfterItsChecks)
{
    TempDir dir;
    WriteFile(dir / "program", "old");
    WriteFile(dir / "new", "checked");
    WriteFile(dir / "swapped", "not checked");
    const ProgramInstall installed = InstallProgram(dir / "new", dir / "program", [&] {
        ASSERT_EQ(::rename((dir / "swapped").c_str(), (dir / "new").c_str()), 0);
    });
    EXPECT_NE(installed.Refusal.find("was replaced while it was checked"), std::string::npos)
        << installed.Refusal;
    EXPECT_EQ(ReadFile(dir / "program"), "old");
    EXPECT_EQ(ReadFile(dir / "new"), "not checked");
}

TEST(Files, RemoveEntryRemovesLinksAndEmptyFoldersButNotWhatTheyPointTo)
{
    TempDir dir;
    WriteFile(dir / "file", "kept");
    ::symlink((dir / "file").c_str(), (dir / "link").c_str());
    CreateFolders(dir / "empty");
    CreateFolders(dir / "full/inner");
    EXPECT_TRUE(RemoveEntry(dir / "LINK"));
    EXPECT_EQ(ReadFile(dir / "file"), "kept");
    EXPECT_TRUE(RemoveEntry(dir / "empty"));
    EXPECT_FALSE(RemoveEntry(dir / "full"));
    EXPECT_TRUE(FolderExists(dir / "full/inner"));
    EXPECT_FALSE(RemoveEntry(dir / "missing"));
}
