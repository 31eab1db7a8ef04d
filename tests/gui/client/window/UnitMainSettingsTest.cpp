// What the main window reads from "mirvex.xn" at start and stores at quit.
#include "FormFixture.h"
#include "LogCapture.h"

#include "platform/Files.h"
#include "platform/vg/Path.h"
#include "platform/vg/Scene.h"
#include "platform/vg/Text.h"
#include "platform/vg/TrackBar.h"
#include "platform/vg/Visual.h"
#include "shared/Globals.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

using guitest::FormTest;
using guitest::MessageBoxAnswerer;
using guitest::ScreenHeight;
using guitest::ScreenWidth;

namespace {

// One start: the stored text (with $APP standing for the program folder) and
// what the window takes from it.
struct LoadCase {
    // Becomes the test's name suffix through the generator passed to INSTANTIATE_TEST_SUITE_P, so
    // it may hold only letters, digits and underscores.
    const char* name;
    std::string stored;
    // Without stored width and height the window takes the screen size less 400 across and 200
    // down.
    QSize size{ScreenWidth - 400, ScreenHeight - 200};
    bool maximized = false;
    double volume = 30;
    bool muted = false;
    // Compared through StyleSetOfSkin, so 1 means style set 1 and not an index.
    int skin = 1;                      // the scene's style set
    const char* textColour = "#FFEDECEC"; // ImageText's fill
    // Fetched from DefaultNDataUrl() when the case is built, so cases that store no URL expect the
    // default.
    std::string ndataUrl = DefaultNDataUrl();
    std::string adataUrl = DefaultADataUrl();
    // Stored at quit.
    const char* quitVol = "30";
    const char* quitMute = "0";
};

// Replaces every "$APP" by the program folder. Each pass searches again from the start of the
// text. For example, "PIC=$APP\n" with app "/tmp/a/" gives "PIC=/tmp/a/\n".
std::string Expand(std::string text, const std::string& app)
{
    for (std::size_t at; (at = text.find("$APP")) != std::string::npos;) text.replace(at, 4, app);
    return text;
}

std::vector<LoadCase> LoadCases()
{
    // Stored in front of every case so CacheFolder comes out as app.path(), which the test checks
    // for every case.
    const std::string cache = "[PATH]\nPIC=$APP\n";
    std::vector<LoadCase> cases;
    // With only the cache line stored, every field keeps its default. The PIC line points at an
    // existing folder, so the start keeps that folder instead of making one.
    cases.push_back({.name = "defaults", .stored = cache});
    // With state=1 the stored 800 x 500 is not used, so the size stays the screen-derived default
    // while Maximized turns on.
    cases.push_back({.name = "state1IgnoresStoredWidth",
                     .stored = cache + "[WIN]\nstate=1\nwidth=800\nheight=500\n",
                     .maximized = true});
    cases.push_back({.name = "storedSize",
                     .stored = cache + "[WIN]\nstate=0\nwidth=800\nheight=500\n",
                     .size = {800, 500}});
    // Each value falls back on its own. "abc" leaves the state unmaximised and "loud" leaves the
    // volume at 30, while the numeric width 800 is still taken. The missing height keeps
    // ScreenHeight - 200.
    cases.push_back({.name = "nonNumbersGiveDefaults",
                     .stored = cache + "[WIN]\nstate=abc\nwidth=800\n[SOUND]\nvol=loud\n",
                     .size = {800, ScreenHeight - 200}});
    // 150 is clamped to 100. The clamped value, not the stored one, is written back at quit.
    cases.push_back({.name = "volumeAboveRange",
                     .stored = cache + "[SOUND]\nvol=150\n", .volume = 100, .quitVol = "100"});
    // -5 is clamped to 0 in the same way.
    cases.push_back({.name = "volumeBelowRange",
                     .stored = cache + "[SOUND]\nvol=-5\n", .volume = 0, .quitVol = "0"});
    // Any non-zero mute value counts as muted, and quit writes it back as "1".
    cases.push_back({.name = "muteTwoIsMuted",
                     .stored = cache + "[SOUND]\nmute=2\n", .muted = true, .quitMute = "1"});
    // Numbers outside 1 to 4 keep style set 1, but ImageText's fill still differs from the colour
    // of a start with no [SKN] section.
    cases.push_back({.name = "skin0KeepsTheStartingLook",
                     .stored = cache + "[SKN]\nn=0\n", .textColour = "#FFF5E3E8"});
    cases.push_back({.name = "skin7KeepsTheStartingLook",
                     .stored = cache + "[SKN]\nn=7\n", .textColour = "#FFF5E3E8"});
    cases.push_back({.name = "skin2", .stored = cache + "[SKN]\nn=2\n", .skin = 2,
                     .textColour = "#FF100F0F"});
    cases.push_back({.name = "skin3", .stored = cache + "[SKN]\nn=3\n", .skin = 3,
                     .textColour = "#FF100F0F"});
    // The lower-case section, the upper-case key and the "0x4" value all still select skin 4, so
    // names match in any case and the number is read with a hex prefix.
    cases.push_back({.name = "skin4", .stored = cache + "[skn]\nN=0x4\n", .skin = 4,
                     .textColour = "#FF100F0F"});
    cases.push_back({.name = "urlKeyWrittenInLowerCase",
                     .stored = cache + "[db]\nurl=http://h/n.rar\nUrl1=http://h/a.rar\n",
                     .ndataUrl = "http://h/n.rar", .adataUrl = "http://h/a.rar"});
    // An empty stored URL replaces the default with an empty string; it does not fall back to it.
    cases.push_back({.name = "emptyUrlsStayEmpty",
                     .stored = cache + "[DB]\nURL=\nURL1=\n", .ndataUrl = "", .adataUrl = ""});
    return cases;
}

// Each LoadCase runs in its own FormTest, with a fresh program folder and settings file.
class LoadSettings : public FormTest, public ::testing::WithParamInterface<LoadCase> {};

} // namespace

TEST_P(LoadSettings, AppliesTheStoredValuesAndStoresThemBackAtQuit)
{
    const LoadCase& c = GetParam();
    // The settings must be written before MakeForm, because the form reads them while it is being
    // built.
    WriteSettings(Expand(c.stored, app.path()));
    auto f = MakeForm();
    EXPECT_EQ(f->size(), c.size);
    EXPECT_EQ(f->Maximized, c.maximized);
    EXPECT_DOUBLE_EQ(f->TrackBarMusic->Value(), c.volume);
    EXPECT_EQ(f->Muted.load(), c.muted);
    // The sound icon's fill follows the mute flag read at start.
    EXPECT_EQ(vg::ColorText(f->PathSound->FillColor()),
              QString::fromLatin1(c.muted ? "#FF575351" : "#FFF95C12"));
    EXPECT_EQ(f->vgscnMain->Style(), f->StyleSetOfSkin(c.skin));
    EXPECT_EQ(vg::ColorText(f->ImageText->FillColor()), QString::fromLatin1(c.textColour));
    EXPECT_EQ(f->NDataUrl, c.ndataUrl);
    EXPECT_EQ(f->ADataUrl, c.adataUrl);
    EXPECT_EQ(CacheFolder, app.path()); // an existing folder is kept as stored

    // Writes width, height, state, volume and mute back into the same file, so the checks below
    // read what the quit stored.
    f->WriteQuitSettings();
    // Even the maximised case writes the default size back, because the stored 800 x 500 was never
    // taken.
    EXPECT_EQ(Setting("WIN", "width"), std::to_string(c.size.width()));
    EXPECT_EQ(Setting("WIN", "height"), std::to_string(c.size.height()));
    EXPECT_EQ(Setting("WIN", "state"), "0"); // maximised only on the first idle
    EXPECT_EQ(Setting("SOUND", "vol"), c.quitVol);
    EXPECT_EQ(Setting("SOUND", "mute"), c.quitMute);
}

// Names each instance after its case, for example "LoadSettings/Cases/volumeAboveRange".
INSTANTIATE_TEST_SUITE_P(Cases, LoadSettings, ::testing::ValuesIn(LoadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Cache folder -----------------------------------------------------------

TEST_F(FormTest, FirstStartWithoutADataDriveUsesAFolderHereByItsFullPath)
{
    // Nothing is stored and no data drive is set. The start therefore makes "mirvexcache" inside
    // the program folder and stores that full path with its trailing separator.
    auto f = MakeForm();
    EXPECT_EQ(CacheFolder, app / "mirvexcache/");
    EXPECT_TRUE(platform::files::FolderExists(app / "mirvexcache"));
    EXPECT_EQ(Setting("PATH", "PIC"), app / "mirvexcache/");
}

TEST_F(FormTest, AStartFromAnotherFolderUsesTheCacheFolderOfTheFirstStart)
{
    // The first start writes the cache folder into the settings. Resetting the form ends it before
    // the working directory changes.
    MakeForm().reset();
    testsupport::TempDir elsewhere;
    ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
    const std::string stored = ReadSettings();
    auto f = MakeForm();
    EXPECT_EQ(CacheFolder, app / "mirvexcache/");
    // The settings text is byte for byte unchanged, so the second start rewrote nothing.
    EXPECT_EQ(ReadSettings(), stored);
    // Nothing appeared in the new working directory, so the stored full path was used rather than
    // one relative to it.
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

TEST_F(FormTest, FirstStartWithADataDriveUsesItsRoot)
{
    testsupport::TempDir drive;
    // With a data drive set, a first start puts the cache folder at that drive's root instead of
    // the program folder.
    dataDrive = drive.path();
    auto f = MakeForm();
    EXPECT_EQ(CacheFolder, drive / "mirvexcache/");
    EXPECT_TRUE(platform::files::FolderExists(drive / "mirvexcache"));
    EXPECT_EQ(Setting("PATH", "PIC"), drive / "mirvexcache/");
}

TEST_F(FormTest, StoredFolderWithoutTrailingSeparatorIsKeptAsItIs)
{
    // app.path() ends with a separator; dropping its last character gives the same folder without
    // one.
    const std::string folder = app.path().substr(0, app.path().size() - 1);
    WriteSettings("[PATH]\nPIC=" + folder + "\n");
    auto f = MakeForm();
    EXPECT_EQ(CacheFolder, folder);
    // The settings are left exactly as written, so no separator is added and nothing is written
    // back.
    EXPECT_EQ(ReadSettings(), "[PATH]\nPIC=" + folder + "\n");
}

TEST_F(FormTest, StoredFolderThatIsGoneIsReplacedAndStored)
{
    testsupport::TempDir drive;
    dataDrive = drive.path();
    // The stored folder does not exist, so the start picks the data-drive folder and overwrites
    // PIC with it.
    WriteSettings("[PATH]\nPIC=" + (app / "gone/") + "\n");
    auto f = MakeForm();
    EXPECT_EQ(CacheFolder, drive / "mirvexcache/");
    EXPECT_EQ(Setting("PATH", "PIC"), drive / "mirvexcache/");
}

TEST_F(FormTest, FailedWriteOfTheCacheFolderEndsTheStartOfTheSettings)
{
    // A folder where the settings file should be: reads give defaults, the
    // first write fails.
    std::filesystem::create_directory(SettingsPath());
    // The answerer dismisses and counts the message boxes raised during the start.
    MessageBoxAnswerer answerer;
    auto f = MakeForm();
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_EQ(CacheFolder, app / "mirvexcache/");
    // The folder is not created when its path could not be stored.
    EXPECT_FALSE(platform::files::FolderExists(app / "mirvexcache"));
    // After the failed write the form skips the rest of the settings: the size stays at the
    // starting one and drops stay off. The timer still runs, and quitting must not throw.
    EXPECT_FALSE(f->SettingsLoaded());
    EXPECT_EQ(f->size(), QSize(1263, 666)); // the starting size
    EXPECT_FALSE(f->acceptDrops());
    EXPECT_TRUE(f->tmr1->isActive());
    EXPECT_NO_THROW(f->WriteQuitSettings());
}

// ---- First picture ------------------------------------------------------------

TEST_F(FormTest, FirstPictureIsTakenOnlyWhenItsFileExists)
{
    // The first picture's FILE is a name inside the PIC folder, here the program folder.
    testsupport::WriteFile(app / "first.jpg", "picture");
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n[FIRST_PIC]\nFILE=first.jpg\ntext=欢迎\n");
    {
        auto f = MakeForm();
        EXPECT_EQ(f->FirstPicFile, app / "first.jpg");
        EXPECT_EQ(f->FirstPicText, "欢迎");
    }
    // A missing file and an empty FILE value both clear the file and its text, so the text never
    // shows without its picture.
    for (const char* file : {"missing.jpg", ""}) {
        WriteSettings("[PATH]\nPIC=" + app.path() + "\n[FIRST_PIC]\nFILE=" + file + "\ntext=欢迎\n");
        auto f = MakeForm();
        EXPECT_TRUE(f->FirstPicFile.empty()) << file;
        EXPECT_TRUE(f->FirstPicText.empty()) << file;
    }
}

TEST_F(FormTest, QuitStoresTheTruncatedVolume)
{
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n");
    auto f = MakeForm();
    // 37.9 is stored as "37": the fractional part is dropped, not rounded.
    f->TrackBarMusic->SetValue(37.9);
    f->Muted = true;
    f->WriteQuitSettings();
    EXPECT_EQ(Setting("SOUND", "vol"), "37");
    EXPECT_EQ(Setting("SOUND", "mute"), "1");
    // Quit writes the cache folder back unchanged.
    EXPECT_EQ(Setting("PATH", "PIC"), app.path());
}

TEST_F(FormTest, ASettingsFileThatCannotBeWrittenIsToldInChineseWithTheSystemsReason)
{
    // A folder where the settings file should be: the system refuses the
    // write as it refuses one to a read-only program folder.
    std::filesystem::create_directory(SettingsPath());
    // Records log lines so the single "start-up failed" entry can be counted.
    testsupport::LogCapture log;
    MessageBoxAnswerer answerer;
    auto f = MakeForm();
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastCaption(), QStringLiteral("Qorim"));
    // The text names the settings path and the system's own message for EISDIR, decoded with
    // fromLocal8Bit.
    EXPECT_EQ(answerer.LastText(), QStringLiteral("无法写入设置文件“%1”：%2")
                                       .arg(QString::fromStdString(SettingsPath()),
                                            QString::fromLocal8Bit(std::strerror(EISDIR))));
    EXPECT_EQ(log.Count("mirvex.app", {"start-up failed"}), 1u);
}
