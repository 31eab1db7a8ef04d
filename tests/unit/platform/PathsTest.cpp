#include "platform/Paths.h"

#include <gtest/gtest.h>

using namespace platform::paths;

TEST(Paths, SplitsAtTheLastSeparator)
{
    struct Case { const char* path; const char* folder; const char* name; };
    const Case cases[] = {
        {"/opt/mirvex/Mirvex", "/opt/mirvex/", "Mirvex"},
        {"/Mirvex", "/", "Mirvex"},
        {"ndata.sqb", "", "ndata.sqb"},
        {"/opt/mirvex/", "/opt/mirvex/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
        EXPECT_EQ(FileName(c.path), c.name) << c.path;
        EXPECT_EQ(HasFolderPart(c.path), std::string(c.folder) != "") << c.path;
    }
}

TEST(Paths, ChangesOnlyTheExtensionOfTheFileName)
{
    struct Case { const char* path; const char* ext; const char* expected; };
    const Case cases[] = {
        {"mirvex.new", "", "mirvex"},
        {"mirvex.new", ".exe", "mirvex.exe"},
        {"newprog", ".exe", "newprog.exe"},
        {"/a.b/new", ".exe", "/a.b/new.exe"}, // a dot in a folder name does not count
        {"ndata.sqb", ".td1", "ndata.td1"},
        {"archive.tar.gz", ".x", "archive.tar.x"},
    };
    for (const auto& c : cases) EXPECT_EQ(ChangeExtension(c.path, c.ext), c.expected) << c.path;
    EXPECT_EQ(Extension("/a.b/new"), "");
    EXPECT_EQ(Extension("x/pic.JPG"), ".JPG");
}

TEST(Paths, TrailingSeparatorIsAddedOnce)
{
    EXPECT_EQ(WithTrailingSeparator("/tmp"), "/tmp/");
    EXPECT_EQ(WithTrailingSeparator("/tmp/"), "/tmp/");
    EXPECT_EQ(WithTrailingSeparator(""), "");
}

TEST(Paths, ExecutableAndCurrentFolderAreAbsolute)
{
    EXPECT_EQ(ExecutablePath().front(), '/');
    EXPECT_NE(FileName(ExecutablePath()).find("PathsTest"), std::string::npos);
    EXPECT_EQ(CurrentFolder().front(), '/');
    EXPECT_EQ(CurrentFolder().back(), '/');
}
