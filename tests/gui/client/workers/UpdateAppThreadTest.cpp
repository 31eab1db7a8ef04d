// The update check on the real window: started by the first idle through the
// window's services with a test key and no start delay, against nginx with
// real description files, until the thread has freed itself.
#include "UpdateCheckFixture.h"

#include "BuildConfig.h"
#include "platform/Files.h"
#include "platform/Signature.h"
#include "platform/VersionMark.h"
#include "platform/vg/Text.h"
#include "shared/Globals.h"
#include "workers/UpdateAppThread.h"

#include <QProcess>

#include <filesystem>
#include <map>
#include <optional>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::WriteFile;
namespace files = platform::files;
namespace sig = platform::signature;

namespace {

using guitest::CaseName;
using guitest::IsExecutable;
using guitest::Program;
using guitest::SameBytes;

// Adds nothing to the update-check fixture: every helper the tests below call (Publish, RunPass,
// Setting, Targets, Logged, Signature and the like) and the members app, server, key, trustedKey
// and form come from there, and each parameterized suite derives from this class so that each case
// runs a pass against its own published description.
class UpdateAppThreadTest : public guitest::UpdateCheckTest {};

// ---- Copies into the settings ------------------------------------------------

struct CopyCase {
    const char* what;
    // The description file's text as served; its keys are lower case (url, url1, name) while the
    // expected settings use other keys (URL, URL1, FILE), so the mapping from one to the other is
    // under test too.
    const char* description;
    // Only the listed entries are checked; SKN/n and the removal of dt.rar are checked for every
    // case.
    std::map<std::string, std::string> expected; // "section/key" -> value
};

class Copies : public UpdateAppThreadTest, public ::testing::WithParamInterface<CopyCase> {};

// Seeds DB and FIRST_PIC with old values plus an unrelated SKN section, runs one pass, then checks
// each expected entry, that a replaced old value is gone from the whole settings text, that SKN
// survives, and that the downloaded description is removed.
TEST_P(Copies, TheDescriptionsEntriesReplaceTheSettings)
{
    // Only these two seeded values take part in the absence check; when a case expects the old
    // value itself, as the outside-folder case does for DB/URL, old and expected are equal and the
    // check is skipped.
    const std::map<std::string, std::string> old = {{"DB/URL", "http://old/n.rar"}, {"FIRST_PIC/FILE", "old.jpg"}};
    // Appended to what the fixture already wrote, so its own [main] entries stay in place ahead of
    // these sections.
    WriteSettings(ReadSettings() + "[DB]\nURL=http://old/n.rar\nver=1\n[FIRST_PIC]\nFILE=old.jpg\n[SKN]\nn=3\n");
    Publish(GetParam().description);
    RunPass();
    const std::string settings = ReadSettings();
    for (const auto& [path, value] : GetParam().expected) {
        // Splits at the first slash: "FIRST_PIC/FILE" gives section FIRST_PIC and key FILE; no
        // expected path holds a second slash.
        const auto slash = path.find('/');
        EXPECT_EQ(Setting(path.substr(0, slash).c_str(), path.substr(slash + 1).c_str()), value) << path;
        // Replaced, not added beside.
        if (old.count(path) && old.at(path) != value) {
            // Searches the raw settings text, so the old value surviving under any key, not only
            // the replaced one, fails the case.
            EXPECT_EQ(settings.find(old.at(path)), std::string::npos) << settings;
        }
    }
    // No description carries an SKN section: a pass must leave alone the sections it does not copy
    // into.
    EXPECT_EQ(Setting("SKN", "n"), "3");
    EXPECT_FALSE(files::FileExists(app / "dt.rar")); // deleted at the end
}

// A ver that is no number is stored as 1000 for both main and DB; empty url1, name and text still
// overwrite with empty values; a picture name climbing out with ".." gives an empty FILE and
// leaves DB as it was; a name equal to the updater's is cleared as well.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, Copies,
    ::testing::Values(
        CopyCase{"complete",
                 "[main]\nver=1007\nurl=@/corvale/dt2.rar\nname=dt2.rar\n[DB]\nver=3\nurl=http://h/n.rar\n"
                 "url1=http://h/a.rar\n[FIRST_PIC]\nname=first.jpg\ntext=欢迎光临\n",
                 {{"main/ver", "1007"}, {"main/name", "dt2.rar"}, {"DB/ver", "3"},
                  {"DB/URL", "http://h/n.rar"}, {"DB/URL1", "http://h/a.rar"},
                  {"FIRST_PIC/FILE", "first.jpg"}, {"FIRST_PIC/text", "欢迎光临"}}},
        CopyCase{"versions that are no number and names given empty",
                 "[main]\nver=neu\n[DB]\nver=x\nurl=http://h/n.rar\nurl1=\n[FIRST_PIC]\nname=\ntext=\n",
                 {{"main/ver", "1000"}, {"DB/ver", "1000"}, {"DB/URL", "http://h/n.rar"}, {"DB/URL1", ""},
                  {"FIRST_PIC/FILE", ""}, {"FIRST_PIC/text", ""}}},
        CopyCase{"first picture outside the program folder",
                 "[FIRST_PIC]\nname=../first.jpg\ntext=t\n",
                 {{"FIRST_PIC/FILE", ""}, {"FIRST_PIC/text", "t"}, {"DB/URL", "http://old/n.rar"}}},
        CopyCase{"first picture named like the updater", "[FIRST_PIC]\nname=UPDATE\n",
                 {{"FIRST_PIC/FILE", ""}}}),
    [](const auto& info) { return CaseName(info); });

// A 404 for the description must leave the settings byte for byte as they were, add no status line
// and ask the server for nothing beyond the description.
TEST_F(UpdateAppThreadTest, AFailedDescriptionDownloadChangesNothingAndRunsNoStep)
{
    const std::string before = ReadSettings();
    RunPass(); // nothing published: 404
    EXPECT_EQ(ReadSettings(), before);
    EXPECT_FALSE(files::FileExists(app / "dt.rar")); // no empty description left behind
    EXPECT_TRUE(form->StatusLines.empty());
    // The description's own server path is the only request, so no later step of the pass went on
    // to fetch anything.
    EXPECT_EQ(Targets(), std::vector<std::string>{"/corvale/dt.rar"});
    EXPECT_TRUE(Logged({"update description", "404"}));
}

class RefusedDescriptionName : public UpdateAppThreadTest,
                               public ::testing::WithParamInterface<const char*> {};

// A main/name that is not a plain file name, is empty, or matches a program file name in any
// letter case is refused before any request is made, and the settings stay as they were.
TEST_P(RefusedDescriptionName, IsNeitherRequestedNorWritten)
{
    WriteSettings(ReadSettings() + "name=" + GetParam() + "\n"); // into [main]
    const std::string before = ReadSettings();
    Publish("[main]\nver=1\n");
    RunPass();
    EXPECT_EQ(ReadSettings(), before);
    // Zero requests over a zero wait: whatever arrived during the pass is read at once, without
    // waiting for more.
    EXPECT_TRUE(server.Requests(0, std::chrono::milliseconds(0)).empty());
    EXPECT_TRUE(Logged({"update description", "refused"}));
}

// Covers a parent step, a sub-folder, the empty name, a bare "..", the updater's name, and two
// program file names in other letter cases.
INSTANTIATE_TEST_SUITE_P(Names, RefusedDescriptionName,
                         ::testing::Values("../dt.rar", "sub/dt.rar", "", "..", "update", "Mirvex.new",
                                           "MIRVEX.XN"));

// ---- Status lines ------------------------------------------------------------

struct StatusCase {
    const char* what;
    // A std::string rather than a pointer, so that the text TwelveLines builds can be held in a
    // case.
    std::string description;
    std::vector<std::string> lines; // what the window's list gains
};

class StatusLines : public UpdateAppThreadTest, public ::testing::WithParamInterface<StatusCase> {};

// A line put in before the pass must stay first: the description's lines are appended to the list,
// never replace it.
TEST_P(StatusLines, AreAppendedInKeyOrderUpToTheFirstGap)
{
    // The form is made before the pass so that a line can be put in ahead of the description's.
    form = MakeForm();
    form->StatusLines.push_back("已有的一行");
    Publish(GetParam().description);
    RunPass();
    std::vector<std::string> expected{"已有的一行"};
    expected.insert(expected.end(), GetParam().lines.begin(), GetParam().lines.end());
    EXPECT_EQ(form->StatusLines, expected);
}

// Builds text0 through text11 with no gap; the case expects only the first ten, so at most ten
// lines are taken even when more follow.
std::string TwelveLines()
{
    std::string text = "[status]\n";
    for (int n = 0; n < 12; ++n) text += "text" + std::to_string(n) + "=第" + std::to_string(n) + "行\n";
    return text;
}

// A missing or empty text0 gives no lines even though later keys exist; with text2 missing, text3
// is not taken although text0 and text1 are.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, StatusLines,
    ::testing::Values(StatusCase{"no text0", "[status]\ntext1=a\ntext2=b\ntext3=c\n", {}},
                      StatusCase{"empty text0", "[status]\ntext0=\ntext1=a\n", {}},
                      StatusCase{"gap after text1", "[status]\ntext0=甲\ntext1=乙\ntext3=丁\n", {"甲", "乙"}},
                      StatusCase{"twelve lines", TwelveLines(),
                                 {"第0行", "第1行", "第2行", "第3行", "第4行", "第5行", "第6行", "第7行",
                                  "第8行", "第9行"}}),
    [](const auto& info) { return CaseName(info); });

// After the pass the timer runs once to start the period; then each of four steps moves the tick
// on by 9001 and reads the shown text, giving the first line, the second twice, then the first
// again.
TEST_F(UpdateAppThreadTest, TheStatusLineRotatesTheDescriptionsLines)
{
    Publish("[status]\ntext0=欢迎使用\ntext1=新图片每日更新\n");
    RunPass();
    form->tmr1Timer(); // starts the period at the current tick
    std::vector<QString> shown;
    for (int rotation = 0; rotation < 4; ++rotation) {
        now += 9001;
        form->tmr1Timer();
        shown.push_back(form->StatusText->GetText());
    }
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("欢迎使用"), QStringLiteral("新图片每日更新"),
                                           QStringLiteral("新图片每日更新"), QStringLiteral("欢迎使用")}));
}

// ---- First picture -------------------------------------------------------------

struct FirstPicCase {
    const char* what;
    const char* settings;    // added to [main]'s end: a FIRST_PIC section or nothing
    const char* description; // "@" is the server's base URL
    const char* downloaded;  // file expected with the picture, "" for none
    const char* recordedVer; // settings FIRST_PIC/ver afterwards
    const char* kept = "";   // a picture there before that a failed download leaves as it was
};

class FirstPicture : public UpdateAppThreadTest, public ::testing::WithParamInterface<FirstPicCase> {};

// Puts a random picture on the server, seeds the settings and at times an earlier picture, runs a
// pass, then checks first.jpg and sp.jpg: the expected download must match byte for byte, a kept
// picture must be unchanged, and any other must not exist.
TEST_P(FirstPicture, IsDownloadedOnlyWhenNewerAndRecordedOnlyWhenItArrived)
{
    const FirstPicCase& c = GetParam();
    // Random bytes, so that a download cut or altered anywhere fails SameBytes.
    const std::string picture = testsupport::RandomBytes(5000, 3);
    server.AddFile("corvale/pics/first.jpg", picture);
    WriteSettings(ReadSettings() + c.settings);
    const std::string kept = c.kept;
    // Only the case where the download fails seeds this, to show that a failed fetch neither
    // deletes nor overwrites the earlier picture.
    if (!kept.empty()) WriteFile(app / kept, "the picture of an earlier pass");
    Publish(c.description);
    RunPass();
    const std::string downloaded = c.downloaded;
    for (const char* name : {"first.jpg", "sp.jpg"}) {
        if (downloaded == name)
            EXPECT_TRUE(SameBytes(ReadFile(app / name), picture));
        else if (kept == name)
            EXPECT_EQ(ReadFile(app / name), "the picture of an earlier pass");
        else
            EXPECT_FALSE(files::FileExists(app / name)) << name;
    }
    // "<missing>" is expected whenever the key must not be written at all, so a skipped or failed
    // download leaves FIRST_PIC/ver absent and a later pass asks again.
    EXPECT_EQ(Setting("FIRST_PIC", "ver"), c.recordedVer);
}

// Without a name the picture is saved as sp.jpg; without a URL, with a folder in the name, or when
// the download fails nothing is saved and no version is recorded; an equal version fetches nothing
// and keeps the recorded one.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, FirstPicture,
    ::testing::Values(
        FirstPicCase{"newer", "", "[FIRST_PIC]\nver=1001\nname=first.jpg\nurl=@/corvale/pics/first.jpg\n",
                     "first.jpg", "1001"},
        FirstPicCase{"newer without a name", "",
                     "[FIRST_PIC]\nver=1001\nurl=@/corvale/pics/first.jpg\n", "sp.jpg", "1001"},
        FirstPicCase{"newer without a URL", "", "[FIRST_PIC]\nver=1001\nname=first.jpg\nurl=\n", "",
                     "<missing>"},
        FirstPicCase{"same version", "[FIRST_PIC]\nver=1001\n",
                     "[FIRST_PIC]\nver=1001\nname=first.jpg\nurl=@/corvale/pics/first.jpg\n", "", "1001"},
        FirstPicCase{"download fails", "",
                     "[FIRST_PIC]\nver=1001\nname=first.jpg\nurl=@/corvale/pics/missing.jpg\n", "",
                     "<missing>", "first.jpg"},
        FirstPicCase{"download fails, none there before", "",
                     "[FIRST_PIC]\nver=1001\nname=first.jpg\nurl=@/corvale/pics/missing.jpg\n", "",
                     "<missing>"},
        FirstPicCase{"name with a folder", "",
                     "[FIRST_PIC]\nver=1001\nname=pics/first.jpg\nurl=@/corvale/pics/first.jpg\n", "",
                     "<missing>"}),
    [](const auto& info) { return CaseName(info); });

// ---- Updater -------------------------------------------------------------------

enum class Signing { Good, None, OtherKey, Malformed, Truncated, NoTrustedKey, AsMainProgram, OtherVersion };

struct UpdaterCase {
    const char* what;
    const char* name; // update/name
    Signing signing;
    bool replaced;
};

class Updater : public UpdateAppThreadTest, public ::testing::WithParamInterface<UpdaterCase> {};

// The updater in place is program 1; the server offers program 2 with a signature that each
// Signing value spoils in its own way: cleared, made with a fresh key pair, made for the App role,
// made for one version higher, replaced by a fixed string, kept while the served file is cut in
// half, or kept while the trusted key is cleared.
TEST_P(Updater, IsReplacedOnlyWhenSignedAndNamedPlainly)
{
    const UpdaterCase& c = GetParam();
    const std::string old = Program(1), fresh = Program(2);
    WriteFile(app / "update", old);
    ASSERT_TRUE(files::MakeExecutable(app / "update"));
    // The offered version, used in the description and in every signature except the OtherVersion
    // one.
    const int version = guitest::NewerUpdater;
    std::string signature = Signature(fresh, key, sig::ProgramRole::Update, version);
    std::string served = fresh;
    switch (c.signing) {
    case Signing::Good: break;
    case Signing::None: signature.clear(); break;
    case Signing::OtherKey: signature = Signature(fresh, sig::MakeKeyPair(), sig::ProgramRole::Update, version); break;
    case Signing::AsMainProgram: signature = Signature(fresh, key, sig::ProgramRole::App, version); break;
    case Signing::OtherVersion: signature = Signature(fresh, key, sig::ProgramRole::Update, version + 1); break;
    case Signing::Malformed: signature = "c2lnbmF0dXJl"; break;
    // The signature still matches the whole program, so only the shortened body makes the check
    // fail.
    case Signing::Truncated: served.resize(served.size() / 2); break;
    // Cleared after the signature was made: the signature is sound but there is no key to check it
    // by.
    case Signing::NoTrustedKey: trustedKey.clear(); break;
    }
    server.AddFile("corvale/update", served);
    Publish("[update]\nver=" + std::to_string(version) + "\nurl=@/corvale/update\nname=" + std::string(c.name) +
            "\nsig=" + signature + "\n");
    RunPass();
    // A refused download must leave the old updater's bytes and its executable bit as they were.
    EXPECT_TRUE(SameBytes(ReadFile(app / "update"), c.replaced ? fresh : old));
    EXPECT_TRUE(IsExecutable(app / "update"));
    EXPECT_EQ(Setting("update", "ver"), c.replaced ? std::to_string(version) : "<missing>");
    EXPECT_FALSE(files::FileExists(app / "update.ex~"));
    if (!c.replaced) {
        EXPECT_TRUE(Logged({"refused"})) << c.what;
    }
    // Without a key to check it by, and under a name it may not take, the
    // program is not even fetched.
    const bool fetched = c.signing != Signing::NoTrustedKey && std::string(c.name) != "" &&
                         std::string(c.name) != "../update";
    // Fetched cases expect two requests, the description and the updater; the others expect only
    // the description. So a bad signature is found after the download, while no key, an empty name
    // or a name with a folder stop the fetch before it.
    EXPECT_EQ(Targets(fetched ? 2 : 1).size(), fetched ? 2u : 1u);
}

// "Update" is replaced into the file named update: the name is compared without regard to letter
// case.
INSTANTIATE_TEST_SUITE_P(
    Downloads, Updater,
    ::testing::Values(UpdaterCase{"signed", "update", Signing::Good, true},
                      UpdaterCase{"signed, name in other case", "Update", Signing::Good, true},
                      UpdaterCase{"unsigned", "update", Signing::None, false},
                      UpdaterCase{"signed by another key", "update", Signing::OtherKey, false},
                      UpdaterCase{"signature malformed", "update", Signing::Malformed, false},
                      UpdaterCase{"truncated", "update", Signing::Truncated, false},
                      UpdaterCase{"no trusted key", "update", Signing::NoTrustedKey, false},
                      UpdaterCase{"signed as the main program", "update", Signing::AsMainProgram, false},
                      UpdaterCase{"signed for another version", "update", Signing::OtherVersion, false},
                      UpdaterCase{"empty name", "", Signing::Good, false},
                      UpdaterCase{"name with a folder", "../update", Signing::Good, false}),
    [](const auto& info) { return CaseName(info); });

// A download must be newer than the updater in place, which tells its own
// version: the one its file carries, else (no file, or an updater built
// before updaters carried their version) the one the settings record. The
// updater this program was built with plays no part: it need not be the one
// in place.
enum class InPlace { Nothing, TheBuiltUpdater, Carrying, CarryingNone };

struct UpdaterVersionCase {
    const char* what;
    InPlace inPlace;
    int carried;                 // the version a Carrying updater carries
    std::optional<int> recorded; // settings update/ver
    int offered;                 // the description's update/ver, validly signed for it
    bool replaced;
};

// Lets googletest print a failing case by its label instead of as raw bytes.
void PrintTo(const UpdaterVersionCase& c, std::ostream* out) { *out << c.what; }

// A small updater that carries `version` as the built one does.
std::string CarryingUpdater(unsigned seed, int version)
{
    // Puts the version mark's lead, the version in decimal, a zero byte and a tail after the
    // program's bytes, so the mark sits inside the file with bytes on both sides: for version 1006
    // the file ends with the lead, "1006", a zero byte and "tail".
    return Program(seed) + std::string(platform::versionmark::Lead) + std::to_string(version) +
           std::string(1, '\0') + "tail";
}

class UpdaterVersion : public UpdateAppThreadTest, public ::testing::WithParamInterface<UpdaterVersionCase> {};

TEST_P(UpdaterVersion, OnlyAnUpdaterNewerThanTheOneInPlaceIsFetched)
{
    const UpdaterVersionCase& c = GetParam();
    std::string old;
    switch (c.inPlace) {
    case InPlace::Nothing: break;
    // The updater built with this program; the cases treat it as carrying Built.
    case InPlace::TheBuiltUpdater: old = ReadFile(MIRVEX_UPDATE_EXE); break;
    case InPlace::Carrying: old = CarryingUpdater(1, c.carried); break;
    // A plain program with no mark stands for an updater that carries no version.
    case InPlace::CarryingNone: old = Program(1); break;
    }
    if (c.inPlace != InPlace::Nothing) {
        WriteFile(app / "update", old);
        ASSERT_TRUE(files::MakeExecutable(app / "update"));
    }
    // The offer always carries its offered version and is validly signed for it, so only the
    // version comparison decides.
    const std::string offered = CarryingUpdater(2, c.offered);
    server.AddFile("corvale/update", offered);
    // An absent recorded version leaves no [update] section in the settings at all.
    if (c.recorded) WriteSettings(ReadSettings() + "[update]\nver=" + std::to_string(*c.recorded) + "\n");
    Publish("[update]\nver=" + std::to_string(c.offered) + "\nurl=@/corvale/update\nname=update\nsig=" +
            Signature(offered, key, sig::ProgramRole::Update, c.offered) + "\n");
    RunPass();
    if (c.replaced)
        EXPECT_TRUE(SameBytes(ReadFile(app / "update"), offered));
    else if (c.inPlace == InPlace::Nothing)
        EXPECT_FALSE(files::FileExists(app / "update"));
    else
        EXPECT_TRUE(SameBytes(ReadFile(app / "update"), old));
    // A refused offer leaves the recorded version as it was, or absent when none was recorded.
    EXPECT_EQ(Setting("update", "ver"), c.replaced   ? std::to_string(c.offered)
                                        : c.recorded ? std::to_string(*c.recorded)
                                                     : "<missing>");
    // Two requests mean the offered updater was downloaded; one means only the description was.
    EXPECT_EQ(Targets(c.replaced ? 2 : 1).size(), c.replaced ? 2u : 1u);
}

constexpr int Built = buildconfig::UpdaterVersion;

// In the first case the file carries Built-1 and Built is offered, which is newer. In "recorded
// newer than the updater in place carries" the file's Built counts, not the recorded 1000, so
// Built+1 is fetched. In "carries no version, the offered one recorded" the recorded Built+1
// counts, so an offer of Built+1 is not newer.
INSTANTIATE_TEST_SUITE_P(
    Versions, UpdaterVersion,
    ::testing::Values(
        // A pass that put a new main program in place but failed to fetch its
        // updater: the program built with updater N finds N-1 still in place.
        UpdaterVersionCase{"an older updater left in place", InPlace::Carrying, Built - 1, Built - 1, Built, true},
        UpdaterVersionCase{"an older updater that carries no version left in place", InPlace::CarryingNone, 0,
                           Built - 1, Built, true},
        // Settings reset while a newer updater is in place: an older one,
        // however well signed, does not roll it back.
        UpdaterVersionCase{"reset settings, a newer updater in place, an older one offered", InPlace::Carrying,
                           Built + 2, std::nullopt, Built + 1, false},
        UpdaterVersionCase{"reset settings, the built updater in place, offered again", InPlace::TheBuiltUpdater, 0,
                           0, Built, false},
        UpdaterVersionCase{"the built updater in place, a newer one offered", InPlace::TheBuiltUpdater, 0,
                           std::nullopt, Built + 1, true},
        UpdaterVersionCase{"recorded newer than the updater in place carries", InPlace::Carrying, Built, 1000,
                           Built + 1, true},
        UpdaterVersionCase{"carries no version, the offered one recorded", InPlace::CarryingNone, 0, Built + 1,
                           Built + 1, false},
        UpdaterVersionCase{"carries no version, an older one recorded", InPlace::CarryingNone, 0, Built + 1,
                           Built + 2, true},
        UpdaterVersionCase{"no updater in place, nothing recorded", InPlace::Nothing, 0, std::nullopt, Built,
                           true}),
    [](const auto& info) { return CaseName(info); });

// A valid, newer updater named update2 is written beside the old one and made executable, and its
// version is recorded under update/ver, while the file named update keeps its bytes.
TEST_F(UpdateAppThreadTest, AnUpdaterUnderAnotherNameLeavesTheUpdaterInPlace)
{
    const std::string old = Program(1), fresh = Program(2);
    WriteFile(app / "update", old);
    server.AddFile("corvale/update", fresh);
    Publish("[update]\nver=" + std::to_string(guitest::NewerUpdater) + "\nurl=@/corvale/update\nname=update2\nsig=" +
            Signature(fresh, key, sig::ProgramRole::Update, guitest::NewerUpdater) + "\n");
    RunPass();
    EXPECT_TRUE(SameBytes(ReadFile(app / "update"), old));
    EXPECT_TRUE(SameBytes(ReadFile(app / "update2"), fresh));
    EXPECT_TRUE(IsExecutable(app / "update2"));
    EXPECT_EQ(Setting("update", "ver"), std::to_string(guitest::NewerUpdater));
}

// update offers no ver and app offers 1005, which the main program cases show is not fetched: only
// the description is asked for and neither file changes.
TEST_F(UpdateAppThreadTest, NoVersionOnEitherSideFetchesNoProgram)
{
    WriteFile(app / "update", "old");
    Publish("[update]\nurl=@/corvale/update\nname=update\n[app]\nver=1005\nurl=@/corvale/Mirvex\n");
    RunPass();
    EXPECT_EQ(Targets(), std::vector<std::string>{"/corvale/dt.rar"});
    EXPECT_EQ(ReadFile(app / "update"), "old");
    EXPECT_FALSE(files::FileExists(app / "mirvex.new"));
}

// Without a key to check them by, no program is downloaded at all.
TEST_F(UpdateAppThreadTest, WithoutATrustedKeyNoProgramIsFetched)
{
    trustedKey.clear();
    WriteFile(app / "update", "old");
    const std::string updater = Program(1), program = Program(2);
    server.AddFile("corvale/update", updater);
    server.AddFile("corvale/Mirvex", program);
    Publish("[update]\nver=" + std::to_string(guitest::NewerUpdater) + "\nurl=@/corvale/update\nname=update\nsig=" +
            Signature(updater, key, sig::ProgramRole::Update, guitest::NewerUpdater) +
            "\n[app]\nver=1006\nurl=@/corvale/Mirvex\nsig=" +
            Signature(program, key, sig::ProgramRole::App, 1006) + "\n");
    RunPass();
    EXPECT_EQ(Targets(), std::vector<std::string>{"/corvale/dt.rar"});
    EXPECT_EQ(ReadFile(app / "update"), "old");
    EXPECT_FALSE(files::FileExists(app / "mirvex.new"));
    // Each of the two downloads logs its own refusal with the reason.
    EXPECT_TRUE(Logged({"new updater", "no trusted key"}));
    EXPECT_TRUE(Logged({"new main program", "no trusted key"}));
}

// ---- Main program ----------------------------------------------------------------

struct ProgramCase {
    const char* what;
    int version;               // app/ver
    sig::ProgramRole signedAs; // the signature's role
    int signedVersion;         // the signature's version; 0 for no signature
    bool waitingReplaced;
};

class MainProgram : public UpdateAppThreadTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(MainProgram, ANewerProgramSignedForItsRoleAndVersionWaitsAsMirvexNew)
{
    const ProgramCase& c = GetParam();
    const std::string waiting = Program(5), fresh = Program(6);
    WriteFile(app / "mirvex.new", waiting); // from an earlier pass
    server.AddFile("corvale/Mirvex", fresh);
    Publish("[app]\nver=" + std::to_string(c.version) + "\nurl=@/corvale/Mirvex\nsig=" +
            (c.signedVersion ? Signature(fresh, key, c.signedAs, c.signedVersion) : std::string()) + "\n");
    RunPass();
    EXPECT_TRUE(SameBytes(ReadFile(files::Resolve(app / "Mirvex.new")), c.waitingReplaced ? fresh : waiting));
    if (c.waitingReplaced) {
        EXPECT_TRUE(IsExecutable(app / "Mirvex.new"));
    }
    EXPECT_FALSE(files::FileExists(app / "mirvex.etd"));
    const std::size_t requests = c.version > ClientVersion ? 2u : 1u;
    EXPECT_EQ(Targets(requests).size(), requests);
    if (c.version > ClientVersion && !c.waitingReplaced) {
        EXPECT_TRUE(Logged({"refused", c.signedVersion ? "does not match" : "no signature"}));
    }
}

// ClientVersion is 1005: an older or equal version is not even fetched,
// however well it is signed.
INSTANTIATE_TEST_SUITE_P(
    Downloads, MainProgram,
    ::testing::Values(ProgramCase{"newer, signed", 1006, sig::ProgramRole::App, 1006, true},
                      ProgramCase{"same version, signed", 1005, sig::ProgramRole::App, 1005, false},
                      ProgramCase{"older, signed", 1004, sig::ProgramRole::App, 1004, false},
                      ProgramCase{"newer, unsigned", 1006, sig::ProgramRole::App, 0, false},
                      ProgramCase{"signed for 1006, offered as 1007", 1007, sig::ProgramRole::App, 1006, false},
                      ProgramCase{"signed as the updater", 1006, sig::ProgramRole::Update, 1006, false}),
    [](const auto& info) { return CaseName(info); });

// ---- Places and the publisher's tool ------------------------------------------------

TEST_F(UpdateAppThreadTest, EveryFileGoesToTheProgramFolderWhateverTheCurrentFolder)
{
    // The working folder becomes an empty temporary one: every file the pass writes must land
    // under app, and this folder must still be empty at the end.
    testsupport::TempDir elsewhere;
    ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
    const std::string updater = Program(7), program = Program(8);
    WriteFile(app / "update", "old");
    server.AddFile("corvale/update", updater);
    server.AddFile("corvale/Mirvex", program);
    server.AddFile("corvale/first.jpg", "picture");
    Publish("[FIRST_PIC]\nver=1001\nname=first.jpg\nurl=@/corvale/first.jpg\n"
            "[update]\nver=" + std::to_string(guitest::NewerUpdater) + "\nurl=@/corvale/update\nname=update\nsig=" +
            Signature(updater, key, sig::ProgramRole::Update, guitest::NewerUpdater) + "\n[app]\nver=1006\nurl=@/corvale/Mirvex\nsig=" +
            Signature(program, key, sig::ProgramRole::App, 1006) + "\n");
    RunPass();
    EXPECT_EQ(ReadFile(app / "first.jpg"), "picture");
    EXPECT_TRUE(SameBytes(ReadFile(app / "update"), updater));
    EXPECT_TRUE(SameBytes(ReadFile(app / "Mirvex.new"), program));
    EXPECT_FALSE(files::FileExists(app / "dt.rar"));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

struct ToolRun {
    // -1 also stands for a tool that did not exit normally, as RunSignTool maps it.
    int exitCode = -1;
    std::string out; // standard output without the line end
};

// Runs the signing tool with the given arguments, waits up to 30 seconds for it to finish, and
// returns its exit code and its standard output trimmed of surrounding white space.
ToolRun RunSignTool(const QStringList& args)
{
    QProcess tool;
    tool.start(QStringLiteral(MIRVEX_SIGN_EXE), args);
    EXPECT_TRUE(tool.waitForFinished(30000));
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            tool.readAllStandardOutput().trimmed().toStdString()};
}

// Makes a key pair with the tool, trusts what it prints, signs the program as app 1006 and the
// updater as update at NewerUpdater, and expects one pass to put both in place.
TEST_F(UpdateAppThreadTest, ProgramsSignedWithThePublishersToolArePutInPlaceInTheirRole)
{
    testsupport::TempDir publisher;
    const QString secret = QString::fromStdString(publisher / "secret.key");
    const ToolRun keypair = RunSignTool({"keypair", secret});
    ASSERT_EQ(keypair.exitCode, 0);
    trustedKey = keypair.out;
    const std::string program = Program(9), updater = Program(10);
    WriteFile(publisher / "Mirvex", program);
    WriteFile(publisher / "update", updater);
    const QString programFile = QString::fromStdString(publisher / "Mirvex");
    const QString updaterFile = QString::fromStdString(publisher / "update");
    const ToolRun asApp = RunSignTool({"sign", secret, "app", "1006", programFile});
    const QString updaterVersion = QString::number(guitest::NewerUpdater);
    const ToolRun asUpdate = RunSignTool({"sign", secret, "update", updaterVersion, updaterFile});
    ASSERT_EQ(asApp.exitCode, 0);
    ASSERT_EQ(asUpdate.exitCode, 0);
    server.AddFile("corvale/Mirvex", program);
    server.AddFile("corvale/update", updater);
    Publish("[app]\nver=1006\nurl=@/corvale/Mirvex\nsig=" + asApp.out +
            "\n[update]\nver=" + updaterVersion.toStdString() + "\nurl=@/corvale/update\nname=update\nsig=" +
            asUpdate.out + "\n");
    RunPass();
    EXPECT_TRUE(SameBytes(ReadFile(app / "Mirvex.new"), program));
    EXPECT_TRUE(SameBytes(ReadFile(app / "update"), updater));

    // Wrong words are refused before anything is signed.
    for (const QStringList& wrong : {QStringList{"sign", secret, "App", "1006", programFile},
                                     QStringList{"sign", secret, "app", "10x", programFile},
                                     QStringList{"sign", secret, "app", "4294967296", programFile},
                                     QStringList{"sign", secret, programFile}}) {
        const ToolRun run = RunSignTool(wrong);
        // Each wrong call must exit with 2 and print nothing: a role in other letter case, a
        // version with letters, a version of 4294967296, which is 2 to the 32nd and so past a
        // 32-bit unsigned value, and a call with no role or version.
        EXPECT_EQ(run.exitCode, 2) << wrong.join(' ').toStdString();
        EXPECT_TRUE(run.out.empty());
    }
}

} // namespace

// The picture name holds a carriage return and an escape sequence; the log must show them as
// backslash escapes, and no captured line may hold a raw carriage return, line feed or escape
// byte.
TEST_F(UpdateAppThreadTest, ADescriptionsNameCannotWriteALineOfItsOwnIntoTheLog)
{
    // A line feed ends the description's line; a carriage return and an
    // escape sequence stay in the name, and on a terminal they would start
    // the line over with a forged one.
    Publish("[FIRST_PIC]\nver=1001\nname=../a\rmirvex.update: forged\x1b[2K.jpg\n");
    RunPass();
    // The logged name shows the carriage return as a backslash and r, and the escape byte as \x1b.
    EXPECT_TRUE(Logged({"first picture", "../a\\rmirvex.update: forged\\x1b[2K.jpg"}));
    for (const testsupport::LogLine& line : log.Lines())
        EXPECT_EQ(line.text.find_first_of("\r\n\x1b"), std::string::npos) << line.text;
}
