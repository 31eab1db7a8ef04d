// The main window's use of the settings file "mirvex.xn": what it reads and
// applies at start, and what it stores at quit.
#include "window/UnitMain.h"

#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/vg/Path.h"
#include "platform/vg/Scene.h"
#include "platform/vg/Text.h"
#include "platform/vg/TrackBar.h"
#include "platform/vg/Visual.h"
#include "shared/Globals.h"
#include "shared/ProgramFiles.h"

#include <cmath>

namespace {

constexpr int RestoreWidthMargin = 400;  // default width: screen width less this
constexpr int RestoreHeightMargin = 200; // default height: screen height less this

} // namespace

void TFormMain::LoadSettings()
{
    platform::IniFile ini(SettingsFile());
    ChooseCacheFolder(ini);
    // Before any download starts: what the downloads of a killed earlier run
    // left behind goes.
    RemoveStaleDownloads();
    LoadFirstPicture(ini);
    NDataUrl = ini.ReadString("DB", "URL", DefaultNDataUrl());
    ADataUrl = ini.ReadString("DB", "URL1", DefaultADataUrl());
    try {
        ApplySkinAtStart(ini.ReadInteger("SKN", "n", 1));
    } catch (...) {
        // The window keeps the look it has.
        qCWarning(platform::log::App) << "skin not applied at start:" << platform::log::ExceptionText();
    }
    LoadWindowSize(ini);
    LoadSound(ini);
    SettingsRead = true;
}

void TFormMain::ChooseCacheFolder(platform::IniFile& ini)
{
    CacheFolder = ini.ReadString("PATH", "PIC", "");
    if (!CacheFolder.empty() && platform::files::FolderExists(CacheFolder)) return;
    // Without a data drive the folder goes under the current folder, stored
    // by its full path so that a start from elsewhere finds the same cache.
    std::string root = Services.FindDataDrive();
    if (root.empty()) root = platform::paths::CurrentFolder();
    CacheFolder = root + "mirvexcache" + platform::paths::Separator;
    ini.WriteString("PATH", "PIC", CacheFolder);
    platform::files::CreateFolders(CacheFolder);
}

void TFormMain::LoadFirstPicture(const platform::IniFile& ini)
{
    FirstPicFile = AppFolder + ini.ReadString("FIRST_PIC", "FILE", "");
    FirstPicText = ini.ReadString("FIRST_PIC", "text", "");
    if (!platform::files::FileExists(FirstPicFile)) {
        FirstPicFile.clear();
        FirstPicText.clear();
    }
}

void TFormMain::ApplySkinAtStart(int skinNumber)
{
    // The start's own description colours; a swatch click sets others.
    const char* colour = nullptr;
    switch (skinNumber) {
    case 1: colour = "#FFEDECEC"; break;
    case 2:
    case 3:
    case 4: colour = "#FF100F0F"; break;
    default: return; // the scene's own look (skin 1's colours) stays
    }
    vgscnMain->SetStyle(StyleSetOfSkin(skinNumber));
    ImageText->SetFill(vg::ColorFromText(colour));
}

void TFormMain::LoadWindowSize(const platform::IniFile& ini)
{
    const QSize screen = Services.ScreenSize();
    const int defaultWidth = screen.width() - RestoreWidthMargin;
    const int defaultHeight = screen.height() - RestoreHeightMargin;
    if (ini.ReadInteger("WIN", "state", 0) == 1) {
        // Maximised on the first idle; this is the size it restores to.
        Maximized = true;
        resize(defaultWidth, defaultHeight);
        return;
    }
    resize(ini.ReadInteger("WIN", "width", defaultWidth), height());
    resize(width(), ini.ReadInteger("WIN", "height", defaultHeight));
}

void TFormMain::LoadSound(const platform::IniFile& ini)
{
    TrackBarMusic->SetValue(ini.ReadInteger("SOUND", "vol", 30));
    Muted = ini.ReadBool("SOUND", "mute", false);
    PathSound->SetFill(vg::ColorFromText(Muted ? SoundOffColour : SoundOnColour));
}

void TFormMain::WriteQuitSettings()
{
    if (!SettingsRead) return;
    platform::IniFile ini(SettingsFile());
    ini.WriteInteger("WIN", "width", width());
    ini.WriteInteger("WIN", "height", height());
    ini.WriteInteger("WIN", "state", (windowState() & Qt::WindowMaximized) ? 1 : 0);
    ini.WriteInteger("SOUND", "vol", static_cast<std::int32_t>(std::trunc(TrackBarMusic->Value())));
    ini.WriteBool("SOUND", "mute", Muted);
}
