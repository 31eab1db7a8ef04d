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

// ---- Thin descriptions and the server's addresses ---------------------------

struct ThinCase {
    const char* what;
    std::string reply; // "@" stands for the content server's base URL, here and in `changed`
    // nullptr: the whole reply comes from the content server. Otherwise only
    // the reply up to and with the first `cutAfter` arrives, ended by the
    // close of a connection without a Content-Length, as a cut reply of such
    // a server would.
    const char* cutAfter;
    std::map<std::string, std::string> changed; // "section/key" -> value; the rest stays
    // Every mirvex.update line of the pass, each by fragments of its text.
    std::vector<std::vector<std::string>> lines;
};

void PrintTo(const ThinCase& c, std::ostream* out) { *out << c.what; }

class ThinDescription : public UpdateDescriptionTest, public ::testing::WithParamInterface<ThinCase> {};

// A key the description lacks keeps the stored value, and the addresses the
// program needs to reach its server again are taken only as they will read
// back from the settings file, and only when they still serve there; each
// one refused leaves one line. The next start still asks for the description
// and both catalogues; the second catalogue may still be switched off by
// naming it empty.
TEST_P(ThinDescription, LeavesTheSettingsItDoesNotNameAndKeepsTheServerReachable)
{
    const ThinCase& c = GetParam();
    std::optional<testsupport::FaultServer> cutting;
    std::string url = server.Url("corvale/dt.rar");
    if (c.cutAfter) {
        const std::string reply = Fill(c.reply), cutAfter = Fill(c.cutAfter);
        ASSERT_NE(reply.find(cutAfter), std::string::npos);
        cutting.emplace().AddFile("dt.rar", reply.substr(0, reply.find(cutAfter) + cutAfter.size()));
        url = cutting->Url("nolength", "dt.rar");
    } else {
        PublishAsIs(c.reply);
    }
    const std::map<std::string, std::string> stored = {
        {"main/url", url},
        {"main/name", "dt.rar"},
        {"main/ver", "1004"},
        {"DB/URL", server.Url("corvale/ndata.rar")},
        {"DB/URL1", server.Url("corvale/adata.rar")},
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

    const auto expected = [&](const std::string& path) {
        return c.changed.count(path) ? Fill(c.changed.at(path)) : stored.at(path);
    };
    for (const auto& [path, value] : stored) {
        const auto slash = path.find('/');
        EXPECT_EQ(Setting(path.substr(0, slash).c_str(), path.substr(slash + 1).c_str()), expected(path)) << path;
    }
    for (const auto& line : c.lines) {
        EXPECT_EQ(log.Count("mirvex.update", line), 1u) << ::testing::PrintToString(line);
    }
    EXPECT_EQ(log.Count("mirvex.update", {}), c.lines.size());

    // The next start asks for the description and the catalogues where the
    // settings say, on the server the URL names.
    server.ClearRequests();
    if (cutting) cutting->ClearRequests();
    RunSecondStart();
    const auto requested = [&](const std::string& address) {
        const std::string host = "http://127.0.0.1:";
        const auto asked = [&](const auto& on) {
            const std::string base = host + std::to_string(on.Port());
            if (address.rfind(base + "/", 0) != 0) return false;
            return guitest::RunLoopUntil([&] {
                for (const auto& r : on.Requests())
                    if (r.Target == address.substr(base.size())) return true;
                return false;
            });
        };
        return asked(server) || (cutting && asked(*cutting));
    };
    EXPECT_TRUE(requested(expected("main/url"))) << expected("main/url");
    EXPECT_TRUE(requested(expected("DB/URL"))) << expected("DB/URL");
    if (!expected("DB/URL1").empty()) {
        EXPECT_TRUE(requested(expected("DB/URL1"))) << expected("DB/URL1");
    }
}

// A whole description laid out as the demo publishes it.
const std::string WholeDescription =
    "[main]\nver=1006\nurl=@/corvale/dt.rar\nname=dt.rar\n"
    "[DB]\nver=1006\nurl=@/corvale/ndata.rar\nurl1=@/corvale/adata.rar\n"
    "[FIRST_PIC]\nver=1006\nname=sp.jpg\ntext=新的第一幅\n";

const std::vector<std::string> LastLineNotTaken = {"ended by the close of the connection",
                                                   "last line has no line end and is not taken"};

INSTANTIATE_TEST_SUITE_P(
    Replies, ThinDescription,
    ::testing::Values(
        ThinCase{"only main", "[main]\nver=1006\n", nullptr, {{"main/ver", "1006"}}, {}},
        ThinCase{"main with url and name empty", "[main]\nver=1006\nurl=\nname=\n", nullptr,
                 {{"main/ver", "1006"}},
                 {{"main/url", "is empty", "the stored value stays"}, {"main/name", "is empty", "the stored value stays"}}},
        ThinCase{"DB url empty", "[main]\n[DB]\nurl=\nurl1=@/corvale/adata2.rar\n", nullptr,
                 {{"DB/URL1", "@/corvale/adata2.rar"}}, {{"DB/url", "is empty", "the stored value stays"}}},
        ThinCase{"DB url1 empty switches the second catalogue off", "[main]\n[DB]\nurl1=\n", nullptr,
                 {{"DB/URL1", ""}}, {}},
        ThinCase{"cut inside a key", WholeDescription, "\nna",
                 {{"main/ver", "1006"}, {"main/url", "@/corvale/dt.rar"}}, {LastLineNotTaken}},
        ThinCase{"cut inside the url of the description", WholeDescription, "url=@/corvale/",
                 {{"main/ver", "1006"}}, {LastLineNotTaken}},
        ThinCase{"url name and DB url blank", "[main]\nver=1006\nurl=\"  \"\nname=\" \"\n[DB]\nurl=\"  \"\n", nullptr,
                 {{"main/ver", "1006"}},
                 {{"main/url", "reads back empty", "the stored value stays"},
                  {"main/name", "reads back empty", "the stored value stays"},
                  {"DB/url", "reads back empty", "the stored value stays"}}},
        ThinCase{"name that reads back as the settings file", "[main]\nname=\"mirvex.xn \"\nver=1006\n", nullptr,
                 {{"main/ver", "1006"}},
                 {{"main/name", "reads back from the settings file as \"mirvex.xn\"", "the stored value stays"}}},
        // The last line has no line end, but the reply's length says it is whole.
        ThinCase{"name of 304 bytes", "[main]\nname=" + std::string(300, 'n') + ".rar\nver=1006", nullptr,
                 {{"main/ver", "1006"}}, {{"main/name", "longer than the 255 bytes", "the stored value stays"}}},
        ThinCase{"urls no request can use",
                 "[main]\nurl=ftp://127.0.0.1/corvale/dt.rar\n[DB]\nurl=@/corvale/" + std::string(3000, 'n') +
                     "/ndata.rar\n",
                 nullptr, {},
                 {{"main/url", "not an http:// URL", "the stored value stays"},
                  {"DB/url", "limit of 2047 characters", "the stored value stays"}}}),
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

    EXPECT_TRUE(Logged({"main/name", "refused", name}));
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

// ---- The first picture's name as the settings give it back -------------------

struct FirstPictureNameCase {
    const char* what;
    std::string name; // as the description writes it
    const char* why;  // in the refusal's line
};

void PrintTo(const FirstPictureNameCase& c, std::ostream* out) { *out << c.what; }

class FirstPictureName : public UpdateDescriptionTest,
                         public ::testing::WithParamInterface<FirstPictureNameCase> {};

// The window shows AppFolder + FIRST_PIC/FILE as the settings give it back: a
// name they give back otherwise (blanks kept inside quotes), or one no file
// can take, would name another file than the one downloaded, or fail the
// download at every start. It is refused like any name the program may not
// take: FILE emptied, nothing downloaded, one line.
TEST_P(FirstPictureName, ThatCannotNameTheDownloadIsRefused)
{
    form = MakeForm();
    server.AddFile("corvale/first.jpg", "a picture");
    Publish("[FIRST_PIC]\nver=1001\nname=" + GetParam().name + "\nurl=@/corvale/first.jpg\n");

    RunPass();

    EXPECT_TRUE(Logged({"first picture name refused", GetParam().why}));
    EXPECT_EQ(Setting("FIRST_PIC", "FILE"), "");
    EXPECT_EQ(Setting("FIRST_PIC", "ver"), "<missing>");
    EXPECT_EQ(Targets(), std::vector<std::string>{"/corvale/dt.rar"});
}

INSTANTIATE_TEST_SUITE_P(
    Names, FirstPictureName,
    ::testing::Values(
        FirstPictureNameCase{"blank kept in quotes", "\"sp.jpg \"", "does not read back"},
        FirstPictureNameCase{"settings with a blank in quotes", "\"mirvex.xn \"", "does not read back"},
        FirstPictureNameCase{"longer than a file name", std::string(300, 'p') + ".jpg", "longer than the 255 bytes"}),
    [](const auto& info) { return CaseName(info); });

} // namespace
