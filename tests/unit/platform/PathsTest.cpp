#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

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

// A name that fits is the two parts as they are; a longer one keeps its
// trail, is cut to the longest name allowed (never inside a character), and
// leads that differ only in the part cut off (beyond ASCII case) stay apart.
TEST(Paths, AFittedFileNameIsNeverLongerThanAFileNameMayBe)
{
    const std::string a(MaxFileNameBytes, 'a');
    std::string hans = "x";
    while (hans.size() < 300) hans += "风景"; // three bytes a character, the cut falls inside one
    struct Case {
        std::string lead;
        const char* trail;
        bool cut;
    };
    const Case cases[] = {
        {"sea", ".jmf", false},
        {a.substr(0, MaxFileNameBytes - 4), ".jmf", false},
        {a.substr(0, MaxFileNameBytes - 3), ".jmf", true},
        {"." + a, ".mxpart", true},
        {a + a, ".mxpart", true},
        {hans, ".jmf", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lead.size());
        const std::string name = FittedFileName(c.lead, c.trail);
        EXPECT_LE(name.size(), MaxFileNameBytes);
        if (!c.cut) {
            EXPECT_EQ(name, c.lead + c.trail);
            continue;
        }
        EXPECT_EQ(name.substr(name.size() - std::strlen(c.trail)), c.trail);
        EXPECT_GE(name.size(), MaxFileNameBytes - 2) << "cut no shorter than a whole character needs";
        const std::size_t kept = name.rfind('~');
        ASSERT_NE(kept, std::string::npos);
        EXPECT_EQ(name.substr(0, kept), c.lead.substr(0, kept));
        EXPECT_NE(static_cast<unsigned char>(c.lead[kept]) & 0xC0, 0x80) << "cut inside a character";
        EXPECT_EQ(FittedFileName(c.lead, c.trail), name) << "the same in every call";
    }
    // Leads that differ beyond the cut give different names; ASCII case does
    // not count, as for every file name of the program.
    const std::string longLead(300, 'p');
    EXPECT_NE(FittedFileName(longLead + "1.jpg", ".jmf"), FittedFileName(longLead + "2.jpg", ".jmf"));
    EXPECT_EQ(FittedFileName(longLead + "A.jpg", ".jmf"), FittedFileName(longLead + "a.jpg", ".jmf"));
}

// A whole name keeps its extension when it is fitted, unless the extension
// leaves no room for the hash; the cut never falls inside a character.
TEST(Paths, AFittedFileNameKeepsItsExtension)
{
    std::string hans;
    while (hans.size() < 260) hans += "中";
    struct Case {
        std::string name;
        std::string kept; // the ending the fitted name keeps
    };
    // With the hash ("~" and 16 digits) the longest extension kept fills the
    // name; one byte more, and the whole name is cut.
    const std::string longestExtension = "." + std::string(MaxFileNameBytes - 18, 'e');
    const std::string p(30, 'p');
    const Case cases[] = {
        {std::string(300, 'p') + ".jpg", ".jpg"},
        {"ndatapic_new1" + hans + ".jpg", ".jpg"},
        {"ndata1" + hans + ".mp3", ".mp3"},
        {"x" + std::string(260, '.'), "."},
        {p + longestExtension, longestExtension},
        {p + longestExtension + "e", ""},
        {std::string(300, 'n'), ""},
    };
    std::set<std::string> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20) + " " + std::to_string(c.name.size()));
        const std::string name = FittedFileNameKeepingExtension(c.name);
        EXPECT_LE(name.size(), MaxFileNameBytes);
        EXPECT_EQ(name.substr(name.size() - c.kept.size()), c.kept);
        const std::size_t cut = name.rfind('~');
        ASSERT_NE(cut, std::string::npos);
        EXPECT_EQ(name.substr(0, cut), c.name.substr(0, cut));
        EXPECT_EQ(name.size(), cut + 17 + c.kept.size()) << "the cut part, the hash and the ending";
        EXPECT_NE(static_cast<unsigned char>(c.name[cut]) & 0xC0, 0x80) << "cut inside a character";
        EXPECT_EQ(FittedFileNameKeepingExtension(c.name), name) << "the same in every call";
        names.insert(name);
    }
    EXPECT_EQ(names.size(), std::size(cases));
    const std::string fits = std::string(MaxFileNameBytes - 4, 'f') + ".jpg";
    EXPECT_EQ(FittedFileNameKeepingExtension(fits), fits);
    EXPECT_EQ(FittedFileNameKeepingExtension("sea.jpg"), "sea.jpg");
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
