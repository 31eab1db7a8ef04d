// The window's side of the music: the player that the idle handler makes
// and remakes, the volume track bar, the mute switch and the volume panel.
#include "window/UnitMain.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/MusicPlayer.h"
#include "platform/vg/HudPanel.h"
#include "platform/vg/HudWindow.h"
#include "platform/vg/Image.h"
#include "platform/vg/Panel.h"
#include "platform/vg/Path.h"
#include "platform/vg/TrackBar.h"
#include "platform/vg/Visual.h"
#include "shared/NameRules.h"

#include <cmath>

void TFormMain::BindMusicHandlers()
{
    connect(TrackBarMusic, &vg::TrackBar::Changed, this, &TFormMain::TrackBarMusicChange);
    connect(PathSound, &vg::Path::Click, this, &TFormMain::PathSoundClick);
    connect(ImageMusic, &vg::Image::Click, this, &TFormMain::ImageMusicClick);
    connect(PanelMusic, &vg::Panel::Click, this, &TFormMain::PanelMusicClick);
}

// Runs once for each change that ShowMusic or unmuting flags, and never while muted: the flag is
// cleared first, and the old player is dropped before any check. A category without a song, or
// whose file is gone, therefore leaves nothing playing.
void TFormMain::MusicIdleStep()
{
    if (!MusicChanged || Muted) return;
    MusicChanged = false;
    MusicWnd.reset();
    if (!HasMusic || !platform::files::FileExists(MusicFile)) return;
    // The path comes from the catalogue: only a song of the cache folder plays.
    if (!IsInCacheFolder(MusicFile)) {
        qCWarning(platform::log::Music)
            << "not played: the song" << platform::log::Escaped(MusicFile) << "is not in the cache folder";
        return;
    }
    MusicWnd = platform::MusicPlayer::Open(MusicFile);
    // When Open gives no player, nothing plays until the next flagged change.
    if (!MusicWnd) return;
    MusicWnd->Play();
    MusicWnd->SetVolume(MusicVolume());
}

// Track bar value times ten, truncated: the stored default of 30 gives 300, and 4.56 gives 45.
int TFormMain::MusicVolume() const
{
    return static_cast<int>(std::trunc(TrackBarMusic->Value() * 10));
}

void TFormMain::TrackBarMusicChange()
{
    if (MusicWnd) MusicWnd->SetVolume(MusicVolume());
}

// Muting drops the player outright. Unmuting does not reopen it here; it flags a change, so the
// next idle step opens the current song again from its start.
void TFormMain::PathSoundClick()
{
    Muted = !Muted;
    if (Muted) {
        PathSound->SetFill(vg::ColorFromText(SoundOffColour));
        MusicWnd.reset();
    } else {
        PathSound->SetFill(vg::ColorFromText(SoundOnColour));
        MusicChanged = true;
    }
}

void TFormMain::ImageMusicClick()
{
    PanelMusic->setVisible(!PanelMusic->isVisible());
    // Placed 20 in from the window's right edge, with its bottom on the top of ToolBottom.
    PanelMusic->move(WindowMain->width() - PanelMusic->width() - 20,
                     ToolBottom->y() - PanelMusic->height());
    if (PanelMusic->isVisible()) PanelMusic->raise();
}

void TFormMain::PanelMusicClick()
{
    if (PanelMusic->isVisible()) PanelMusic->hide();
}
