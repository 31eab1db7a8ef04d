#include "platform/IniFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::IniFile;
using platform::IniWriteError;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

TEST(IniFile, ReadsWithTheProfileRules)
{
    TempDir dir;
    WriteFile(dir / "mirvex.xn",
              "[db]\r\nURL = http://host/corvale/ndata.rar \r\nURL1=\r\n"
              "[WIN]\nstate=0x1\nwidth=abc\nheight=-20\nbig=99999999999\n"
              "[SOUND]\nmute=2\nvol=\"45\"\n[win]\nstate=7\n");
    const IniFile ini(dir / "mirvex.xn");
    struct Case { const char* section; const char* key; const char* def; const char* expected; };
    const Case texts[] = {
        {"DB", "url", "d", "http://host/corvale/ndata.rar"}, // names ignore case, blanks trimmed
        {"DB", "URL1", "d", ""},                              // present but empty: no default
        {"DB", "URL2", "d", "d"},                             // missing: the default
        {"NOPE", "URL", "d", "d"},
    };
    for (const auto& c : texts)
        EXPECT_EQ(ini.ReadString(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;

    EXPECT_EQ(ini.ReadInteger("WIN", "state", 0), 1);       // 0x hex; the first [WIN] counts
    EXPECT_EQ(ini.ReadInteger("WIN", "width", 863), 863);   // no number: the default
    EXPECT_EQ(ini.ReadInteger("WIN", "height", 0), -20);
    EXPECT_EQ(ini.ReadInteger("WIN", "big", 5), 5);         // out of range: the default
    EXPECT_EQ(ini.ReadInteger("SOUND", "vol", 30), 45);     // quotes dropped
    EXPECT_TRUE(ini.ReadBool("SOUND", "mute", false));      // any value but 0
    EXPECT_FALSE(ini.ReadBool("SOUND", "absent", false));
}

TEST(IniFile, LongTextIsCutAt2047Characters)
{
    TempDir dir;
    IniFile ini(dir / "s.ini");
    ini.WriteString("FIRST_PIC", "text", std::string(3000, 'x'));
    EXPECT_EQ(ini.ReadString("FIRST_PIC", "text", "").size(), 2047u);
}

TEST(IniFile, WritesCreateFileAndSectionAndReplaceKeysIgnoringCase)
{
    TempDir dir;
    IniFile ini(dir / "mirvex.xn");
    ini.WriteString("PATH", "PIC", "/data/mirvexcache/");
    ini.WriteString("DB", "URL", "a");
    ini.WriteString("db", "url", "b"); // the same key
    ini.WriteInteger("DB", "ver", 1000);
    ini.WriteBool("SOUND", "mute", true);
    ini.WriteString("PATH", "other", "o"); // lands in the existing section
    EXPECT_EQ(ReadFile(dir / "mirvex.xn"),
              "[PATH]\nPIC=/data/mirvexcache/\nother=o\n\n[DB]\nURL=b\nver=1000\n\n[SOUND]\nmute=1\n");
    EXPECT_EQ(ini.ReadString("DB", "URL", ""), "b");
}

// Stray carriage returns at line ends are dropped by the first rewrite, so a
// second identical write leaves the file as the first did.
TEST(IniFile, RewritingTheSameValueLeavesTheSameFile)
{
    TempDir dir;
    WriteFile(dir / "mirvex.xn", "[db][a]\r\r\r\nURL =1\r\n\n[");
    IniFile ini(dir / "mirvex.xn");
    ini.WriteString("", "", "");
    const std::string first = ReadFile(dir / "mirvex.xn");
    EXPECT_EQ(first, "[db][a]\nURL =1\n\n[\n\n[]\n=\n");
    ini.WriteString("", "", "");
    EXPECT_EQ(ReadFile(dir / "mirvex.xn"), first);
    EXPECT_EQ(ini.ReadString("DB", "url", "-"), "1");
}

TEST(IniFile, EveryAccessGoesToTheFile)
{
    TempDir dir;
    IniFile reader(dir / "mirvex.xn");
    IniFile writer(dir / "Mirvex.xn"); // file names ignore case: the same file
    writer.WriteInteger("SKN", "n", 3);
    EXPECT_EQ(reader.ReadInteger("SKN", "n", 1), 3);
    WriteFile(dir / "mirvex.xn", "[SKN]\nn=4\n"); // changed behind its back
    EXPECT_EQ(reader.ReadInteger("SKN", "n", 1), 4);
}

TEST(IniFile, FailedWriteThrowsAndKeepsTheOldFile)
{
    TempDir dir;
    const std::string folder = dir / "ro";
    ::mkdir(folder.c_str(), 0755);
    IniFile ini(folder + "/mirvex.xn");
    ini.WriteString("SKN", "n", "2");
    if (::geteuid() != 0) {
        ::chmod(folder.c_str(), 0555);
        EXPECT_THROW(ini.WriteString("SKN", "n", "3"), IniWriteError);
        ::chmod(folder.c_str(), 0755);
    }
    // A folder that does not exist cannot take the file either.
    IniFile nowhere(dir / "missing/mirvex.xn");
    EXPECT_THROW(nowhere.WriteString("PATH", "PIC", "x"), IniWriteError);
    EXPECT_EQ(ReadFile(folder + "/mirvex.xn"), "[SKN]\nn=2\n");
}

// Names and values the reader could not find again are refused, the file
// untouched.
TEST(IniFile, WritesTheReaderCouldNotFindAgainAreRefused)
{
    TempDir dir;
    IniFile ini(dir / "mirvex.xn");
    ini.WriteString("SKN", "n", "2");
    struct Case { const char* section; const char* key; const char* value; };
    const Case refused[] = {
        {"SKN", "n", "1\n[WIN]\nstate=1"}, // a line break in the value
        {"SK\rN", "n", "1"},
        {"SKN", "a=b", "1"},
        {"SK]N", "n", "1"},
        {"SKN", "[WIN]", "1"},  // would read back as a section
        {"SKN", "[n", "1"},
        {" SKN", "n", "1"},     // blanks around names are trimmed on reading
        {"SKN\t", "n", "1"},
        {"SKN", " n", "1"},
        {"SKN", "n ", "1"},
    };
    for (const auto& c : refused)
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), IniWriteError) << c.section << "/" << c.key;
    EXPECT_EQ(ReadFile(dir / "mirvex.xn"), "[SKN]\nn=2\n");
    // Blanks and brackets inside the names are fine.
    ini.WriteString("S K[", "a [b]", "v");
    EXPECT_EQ(ini.ReadString("s k[", "A [B]", ""), "v");
}

// What a value reads back as, told before it is written, is what a write
// and a read of the file give: blanks and one pair of quotes around it go,
// the limit cuts it, and a line break is not written at all.
TEST(IniFile, ValueAsReadIsWhatTheFileGivesBack)
{
    TempDir dir;
    IniFile ini(dir / "mirvex.xn");
    const std::string values[] = {
        "http://h/dt.rar", "  ", " dt.rar\t", "\"mirvex.xn \"", "'\"x\"'", "\"", "a\"", "",
        std::string(2047, 'x'), std::string(3000, 'y'), "a\rb", "a\n", "\r",
    };
    for (const std::string& value : values) {
        const auto asRead = IniFile::ValueAsRead(value);
        if (!asRead) {
            EXPECT_THROW(ini.WriteString("main", "url", value), IniWriteError) << value;
            continue;
        }
        ini.WriteString("main", "url", value);
        EXPECT_EQ(ini.ReadString("main", "url", "-"), *asRead) << value;
    }
    EXPECT_EQ(IniFile::ValueAsRead("  "), "");
    EXPECT_EQ(IniFile::ValueAsRead("\"mirvex.xn \""), "mirvex.xn ");
    EXPECT_EQ(IniFile::ValueAsRead("a\rb"), std::nullopt);
}

namespace {

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A writer killed in the middle of writing leaves the old file and nothing
// else. The child is stopped by the kernel inside its write: a file size
// limit below the new content's size raises SIGXFSZ there.
TEST(IniFile, KilledWriterLeavesNoTemporary)
{
    TempDir dir;
    IniFile ini(dir / "mirvex.xn");
    ini.WriteString("SKN", "n", "2");
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noCore{0, 0}, small{4096, 4096};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &small);
        IniFile(dir / "mirvex.xn").WriteString("FIRST_PIC", "text", std::string(100000, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"mirvex.xn"});
    EXPECT_EQ(ReadFile(dir / "mirvex.xn"), "[SKN]\nn=2\n");

    // A temporary left by a writer killed after naming it (or on a file
    // system without unnamed files) goes with the next write; other files stay.
    WriteFile(dir / ".mirvex.xn.Ab12Cd", "[SKN]\nn=");
    WriteFile(dir / ".mirvex.xn.keep", "other");
    ini.WriteString("SKN", "n", "3");
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{".mirvex.xn.keep", "mirvex.xn"}));
    EXPECT_EQ(ini.ReadInteger("SKN", "n", 0), 3);
}

TEST(IniFile, ConcurrentWritersOfDifferentKeysKeepEveryValue)
{
    TempDir dir;
    const std::string path = dir / "mirvex.xn";
    constexpr int Threads = 4, Writes = 60;
    // Another process writes its own key at the same time. It is forked
    // before this process starts its writers, so it inherits no held lock.
    const pid_t child = ::fork();
    if (child == 0) {
        IniFile ini(path);
        for (int i = 0; i <= Writes; ++i) ini.WriteInteger("news_msg", "ver", i);
        ::_exit(0);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            IniFile ini(path);
            for (int i = 0; i <= Writes; ++i)
                ini.WriteInteger("S" + std::to_string(t % 2), "k" + std::to_string(t), i);
        });
    for (auto& th : threads) th.join();
    int status = 0;
    ::waitpid(child, &status, 0);

    const IniFile ini(path);
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(ini.ReadInteger("S" + std::to_string(t % 2), "k" + std::to_string(t), -1), Writes);
    EXPECT_EQ(ini.ReadInteger("news_msg", "ver", -1), Writes);
    // No temporary file is left behind.
    int entries = 0;
    for (auto it = std::filesystem::directory_iterator(dir.path()); it != std::filesystem::directory_iterator(); ++it)
        ++entries;
    EXPECT_EQ(entries, 1);
}
