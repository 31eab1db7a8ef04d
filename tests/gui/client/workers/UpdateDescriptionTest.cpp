// What the update check takes from a reply: a reply that is no update
// description changes nothing, and no name in a description reaches a file
// that the program keeps in its folder.
#include "UpdateCheckFixture.h"

#include "CatalogueBuilder.h"
#include "platform/Files.h"
#include "shared/ProgramFiles.h"
#include "store/Tsdatabase.h"

#include <filesystem>
#include <map>

using guitest::CaseName;
using guitest::SameBytes;
using testsupport::ReadFile;
using testsupport::WriteFile;
namespace files = platform::files;

namespace {

class UpdateDescriptionTest : public guitest::UpdateCheckTest {
protected:
    // The names in the program folder, sorted.
    std::vector<std::string> Listing() const
    {
        std::vector<std::string> names;
        for (const auto& entry : files::ListFolder(app.path())) names.push_back(entry.Name);
        return names;
    }
};

// ---- Replies that are no description ------------------------------------------

struct ReplyCase {
    const char* what;
    std::string reply;
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.what; }

class NoDescription : public UpdateDescriptionTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(NoDescription, ChangesNothing)
{
    WriteSettings(ReadSettings() + "name=dt.rar\nver=1004\n[DB]\nURL=http://h/n.rar\nURL1=http://h/a.rar\n"
                                   "[FIRST_PIC]\nFILE=first.jpg\ntext=欢迎\n");
    WriteFile(app / "first.jpg", "the first picture");
    form = MakeForm();
    const std::string before = ReadSettings();
    const auto files = Listing();
    PublishAsIs(GetParam().reply);
    RunPass();
    EXPECT_TRUE(SameBytes(ReadSettings(), before));
    EXPECT_EQ(Listing(), files); // no description file, no temporary
    EXPECT_TRUE(form->StatusLines.empty());
    EXPECT_EQ(Targets(), std::vector<std::string>{"/corvale/dt.rar"});
    EXPECT_TRUE(Logged({"update description", "refused", "no update description"}));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, NoDescription,
    ::testing::Values(
        ReplyCase{"a captive portal's page",
                  "<!DOCTYPE html>\n<html><head><title>Log in</title></head>\n<body>[main] is not a "
                  "section here\n<form>name=<input></form></body></html>\n"},
        ReplyCase{"random bytes", testsupport::RandomBytes(5000, 11)},
        ReplyCase{"an empty reply", ""},
        ReplyCase{"an ini text without [main]",
                  "[DB]\nurl=http://evil/n.rar\n[FIRST_PIC]\nname=adata.sqb\n[status]\ntext0=x\n"}),
    [](const auto& info) { return CaseName(info); });

TEST_F(UpdateDescriptionTest, ADescriptionWithMainAloneCopiesTheDefaults)
{
    WriteSettings(ReadSettings() + "[DB]\nURL=http://h/n.rar\n");
    Publish("[MAIN]\n");
    RunPass();
    EXPECT_EQ(Setting("main", "ver"), "1000");
    EXPECT_EQ(Setting("DB", "URL"), "");
    EXPECT_EQ(Setting("FIRST_PIC", "FILE"), "");
}

// ---- Names the description may not take ---------------------------------------

struct ReservedCase {
    const char* what;
    const char* name;
};

void PrintTo(const ReservedCase& c, std::ostream* out) { *out << c.name; }

class ReservedName : public UpdateDescriptionTest, public ::testing::WithParamInterface<ReservedCase> {};

// The description names the file in all three keys at once; the first
// picture and the updater are on the server and newer, the updater signed.
// Each key is refused on its own, with its line, and the program folder
// keeps every file as it was; both catalogues still pass their check.
TEST_P(ReservedName, IsRefusedInEveryKey)
{
    const std::string name = GetParam().name;
    const bool updaterItself = name == "update"; // the name a new updater is meant to take
    form = MakeForm(); // its start clears temporaries: the files are laid out after it
    testsupport::CatalogueRow row;
    row.ID = 1;
    row.T1 = "风景";
    testsupport::BuildCatalogue(app / "ndata.sqb", {row});
    testsupport::BuildCatalogue(app / "adata.sqb", {row});
    std::map<std::string, std::string> kept;
    for (const auto& entry : files::ListFolder(app.path())) kept[entry.Name] = ReadFile(app / entry.Name);
    if (!files::FileExists(app / name)) {
        WriteFile(app / name, "the program's own " + name);
        kept[name] = ReadFile(app / name);
    }
    const std::string settingsBefore = ReadSettings();
    const std::string updater = guitest::Program(3);
    server.AddFile("corvale/first.jpg", "a picture");
    server.AddFile("corvale/update", updater);
    std::string description = "[main]\nname=" + name + "\n[FIRST_PIC]\nver=1001\nname=" + name +
                              "\nurl=@/corvale/first.jpg\n";
    if (!updaterItself)
        description += "[update]\nver=1\nurl=@/corvale/update\nname=" + name + "\nsig=" + Signature(updater, key, platform::signature::ProgramRole::Update, 1) + "\n";
    Publish(description);

    RunPass();

    EXPECT_TRUE(Logged({"update description name refused", name}));
    EXPECT_TRUE(Logged({"first picture name refused", name}));
    if (!updaterItself) {
        EXPECT_TRUE(Logged({"new updater refused", name}));
    }
    EXPECT_EQ(Setting("main", "name"), "<missing>");
    EXPECT_EQ(Setting("FIRST_PIC", "FILE"), "");
    EXPECT_EQ(Setting("FIRST_PIC", "ver"), "<missing>");
    EXPECT_EQ(Setting("update", "ver"), "<missing>");
    EXPECT_EQ(Targets(), std::vector<std::string>{"/corvale/dt.rar"});
    for (const auto& [file, bytes] : kept) {
        if (file == SettingsFileName) continue; // changed by the copies, checked above
        EXPECT_TRUE(SameBytes(ReadFile(app / file), bytes)) << file;
    }
    EXPECT_NE(ReadSettings().find("[PATH]"), std::string::npos) << "the settings are still the settings";
    EXPECT_NE(settingsBefore, ReadSettings());
    for (const char* catalogue : {"ndata.sqb", "adata.sqb"}) {
        TSDatabase db;
        ASSERT_TRUE(db.Open(app / catalogue));
        EXPECT_EQ(db.CheckQuickly("pic_new"), "") << catalogue;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReservedName,
    ::testing::Values(ReservedCase{"first catalogue", "ndata.sqb"},
                      ReservedCase{"second catalogue in capitals", "ADATA.SQB"},
                      ReservedCase{"download of the first catalogue", "ndata.td1"},
                      ReservedCase{"decoded second catalogue", "adata.td2"},
                      ReservedCase{"first part", "adata.td11"},
                      ReservedCase{"fifth part", "Adata.Td15"},
                      ReservedCase{"part of the first catalogue", "ndata.td13"},
                      ReservedCase{"journal", "ndata.sqb-journal"},
                      ReservedCase{"write-ahead log", "adata.sqb-wal"},
                      ReservedCase{"shared memory", "ADATA.SQB-SHM"},
                      ReservedCase{"journal of the decoded file", "ndata.td2-journal"},
                      ReservedCase{"main program", "Mirvex"},
                      ReservedCase{"main program in capitals", "MIRVEX"},
                      ReservedCase{"updater", "update"},
                      ReservedCase{"waiting program", "mirvex.new"},
                      ReservedCase{"program download", "Mirvex.etd"},
                      ReservedCase{"updater download", "update.ex~"},
                      ReservedCase{"settings", "mirvex.xn"},
                      ReservedCase{"download temporary", ".sp.jpg.mxpart"}),
    [](const auto& info) { return CaseName(info); });

} // namespace
