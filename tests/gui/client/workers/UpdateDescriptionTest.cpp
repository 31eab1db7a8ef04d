// What the update check takes from a reply: a reply that is no update
// description changes nothing, a thin one changes only what it names, and no
// name in a description reaches a file that the program keeps in its folder.
#include "UpdateCheckFixture.h"

#include "CatalogueBuilder.h"
#include "FaultServer.h"
#include "platform/Files.h"
#include "shared/ProgramFiles.h"
#include "store/Tsdatabase.h"

#include <filesystem>
#include <map>
#include <optional>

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

// ---- Thin descriptions -----------------------------------------------------------

struct ThinCase {
    const char* what;
    std::string reply;
    // Only its first 60 bytes arrive, on a connection closed without a
    // Content-Length: the client cannot tell that from the whole reply.
    bool cut;
    std::map<std::string, std::string> changed; // "section/key" -> value; the rest stays
    std::vector<std::string> emptied;           // the keys logged as given empty
};

void PrintTo(const ThinCase& c, std::ostream* out) { *out << c.what; }

class ThinDescription : public UpdateDescriptionTest, public ::testing::WithParamInterface<ThinCase> {};

// A key the description lacks keeps the stored value, and the addresses the
// program needs to reach its server again are never emptied; the second
// catalogue may still be switched off by naming it empty.
TEST_P(ThinDescription, LeavesTheSettingsItDoesNotNameAndNeverEmptiesTheServersAddresses)
{
    const ThinCase& c = GetParam();
    std::optional<testsupport::FaultServer> cutting;
    std::string url = server.Url("corvale/dt.rar");
    if (c.cut) {
        const std::string cut = c.reply.substr(0, 60);
        ASSERT_EQ(cut.substr(cut.rfind('\n') + 1).find('='), std::string::npos) << "cut inside a value";
        cutting.emplace().AddFile("dt.rar", cut);
        url = cutting->Url("nolength", "dt.rar");
    } else {
        PublishAsIs(c.reply);
    }
    const std::map<std::string, std::string> stored = {
        {"main/url", url},
        {"main/name", "dt.rar"},
        {"main/ver", "1004"},
        {"DB/URL", "http://h/corvale/ndata.rar"},
        {"DB/URL1", "http://h/corvale/adata.rar"},
        {"DB/ver", "1003"},
        {"FIRST_PIC/FILE", "first.jpg"},
        {"FIRST_PIC/text", "欢迎"},
    };
    std::string settings = "[PATH]\nPIC=" + app.path() + "\n";
    std::string section;
    for (const auto& [path, value] : stored) {
        const std::string s = path.substr(0, path.find('/'));
        if (s != section) settings += "[" + (section = s) + "]\n";
        settings += path.substr(path.find('/') + 1) + "=" + value + "\n";
    }
    WriteSettings(settings);

    RunPass();

    for (const auto& [path, value] : stored) {
        const auto slash = path.find('/');
        const auto changed = c.changed.find(path);
        EXPECT_EQ(Setting(path.substr(0, slash).c_str(), path.substr(slash + 1).c_str()),
                  changed == c.changed.end() ? value : changed->second)
            << path;
    }
    for (const std::string& key : c.emptied) {
        EXPECT_EQ(log.Count("mirvex.update", {key, "is empty", "the stored value stays"}), 1u) << key;
    }
    EXPECT_EQ(log.Count("mirvex.update", {"is empty"}), c.emptied.size());

    // The next start asks for the catalogues where the settings say.
    form.reset();
    downloadsStarted.clear();
    startUpdateCheck = [](TFormMain*) {};
    form = MakeForm();
    form->show();
    ASSERT_TRUE(guitest::RunLoopUntil([&] { return downloadsStarted.size() == 2; }));
    const auto expected = [&](const std::string& key) {
        return c.changed.count(key) ? c.changed.at(key) : stored.at(key);
    };
    EXPECT_EQ(downloadsStarted[0].url, expected("DB/URL"));
    EXPECT_EQ(downloadsStarted[1].url, expected("DB/URL1"));
}

// A whole description laid out as the demo publishes it; cut after 60 bytes
// it ends inside the key "name".
const std::string WholeDescription =
    "[main]\nver=1006\nurl=http://content.example/corvale/dt.rar\nname=dt.rar\n"
    "[DB]\nver=1006\nurl=http://content.example/corvale/ndata.rar\nurl1=http://content.example/corvale/adata.rar\n"
    "[FIRST_PIC]\nver=1006\nname=sp.jpg\ntext=新的第一幅\n";

INSTANTIATE_TEST_SUITE_P(
    Replies, ThinDescription,
    ::testing::Values(
        ThinCase{"only main", "[main]\nver=1006\n", false, {{"main/ver", "1006"}}, {}},
        ThinCase{"main with url and name empty", "[main]\nver=1006\nurl=\nname=\n", false,
                 {{"main/ver", "1006"}}, {"main/url", "main/name"}},
        ThinCase{"DB url empty", "[main]\n[DB]\nurl=\nurl1=http://h/corvale/adata2.rar\n", false,
                 {{"DB/URL1", "http://h/corvale/adata2.rar"}}, {"DB/url"}},
        ThinCase{"DB url1 empty switches the second catalogue off", "[main]\n[DB]\nurl1=\n", false,
                 {{"DB/URL1", ""}}, {}},
        ThinCase{"cut after 60 bytes", WholeDescription, true,
                 {{"main/ver", "1006"}, {"main/url", "http://content.example/corvale/dt.rar"}}, {}}),
    [](const auto& info) { return CaseName(info); });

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
        description += "[update]\nver=" + std::to_string(guitest::NewerUpdater) + "\nurl=@/corvale/update\nname=" + name +
                       "\nsig=" + Signature(updater, key, platform::signature::ProgramRole::Update, guitest::NewerUpdater) + "\n";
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
