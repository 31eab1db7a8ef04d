// The main window: its components (laid down in forms/UnitMainScene.cpp), its
// state, the requests of the workers (WorkerWindow), and its life cycle from
// construction to close.
//
// Threads: everything here runs on the UI thread. Workers reach the window
// only through its WorkerWindow side, inside their synchronised calls.
#pragma once

#include "platform/vg/StyleSet.h"
#include "store/Catalogue.h"
#include "workers/WorkerWindow.h"

#include <QMetaType>
#include <QPointF>
#include <QSize>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QFileDialog;
class QTimer;
class ScheduleThread;
class TFormMain;
class UdpClientThread;

namespace platform {
class IdleHook;
class IniFile;
class MusicPlayer;
} // namespace platform

namespace vg {
class AniIndicator;
class Button;
class FloatAnimation;
class FramedVertScrollBox;
class HorzImageListBox;
class HudPanel;
class HudWindow;
class Image;
class ImageViewer;
class ListBox;
class ListBoxItem;
class MessagePopup;
class Panel;
class Path;
class Scene;
class ScrollArrow;
class SizeGrip;
class Text;
class TextBox;
class TrackBar;
} // namespace vg

// What a skin swatch carries: the skin (1 to 4, also the value stored in
// SKN/n) and the colour its click gives the picture description ("" leaves
// the colour as it is).
struct SkinInfo {
    int SkinNumber = 0;
    std::string TextColour;
};
Q_DECLARE_METATYPE(SkinInfo)

// What the window takes from the machine it runs on. Tests put in their own.
struct FormMainServices {
    std::function<std::uint32_t()> TickCount;   // milliseconds, wrapping
    std::function<std::string()> FindDataDrive; // root for the default cache folder, "" for none
    std::function<QSize()> ScreenSize;          // the primary screen, in pixels
    // Makes the picture scheduler (with its picture workers), running, on the
    // first idle; nullptr for none.
    std::function<ScheduleThread*(TFormMain*)> NewScheduler;
    // Starts the download and install of one catalogue for the window on
    // the first idle (url, database file, in five parts); empty for none.
    std::function<void(TFormMain*, const std::string&, const std::string&, bool)> StartCatalogueDownload;
    // Makes the news client, running, on the first idle; nullptr for none.
    std::function<UdpClientThread*(TFormMain*)> NewUdpClient;
    // Starts the update check for the window, last on the first idle; empty
    // for none. The default one trusts the program signatures of the build's
    // update key.
    std::function<void(TFormMain*)> StartUpdateCheck;

    static FormMainServices Defaults();
};

class TFormMain : public QWidget, public WorkerWindow {
    Q_OBJECT
public:
    // Builds the window and all its components, sets the fields to their
    // initial values, then runs FormCreate. An error that escapes FormCreate
    // is reported in a message box and the window goes on as it stands.
    explicit TFormMain(FormMainServices services = FormMainServices::Defaults());
    ~TFormMain() override;

    // ---- Components, in drawing order ------------------------------------
    // Names as the form gives them; where a name does not say what the
    // component is, the comment does.
    vg::Scene* vgscnMain;                  // the scene: holds every component and applies the skin's style set
    QWidget* Root1;                        // the scene's root, filling it
    vg::HudWindow* WindowMain;             // the window's frame: border, caption, dragging
    vg::HudPanel* ToolTop;                 // the title bar
    vg::Button* BtnExit;
    vg::Button* BtnMaxMin;
    vg::Path* MyLogo;                      // the logo at the title bar's left
    vg::Button* BtnAddLocalPic;            // "▼": opens a local picture
    vg::Button* BtnSkn;                    // "★": opens the skin chooser
    vg::Button* BtnAbout;                  // "...": the about box
    vg::Button* BtnMin;
    vg::TextBox* TextBox1;                 // unseen (no size); holds the keyboard focus
    vg::HudPanel* ToolBottom;              // the bottom bar
    vg::Text* StatusText;                  // the status line
    vg::Text* TextParentBottom;            // the bottom bar's right end: music icon and size grip
    vg::Image* ImageMusic;                 // the music icon; opens the volume panel
    vg::FloatAnimation* FloatAnimation1;   // turns ImageMusic while a song is known
    vg::SizeGrip* SizeGrip1;
    vg::HudPanel* PanelClient;             // a styled backdrop panel; takes no clicks
    vg::Panel* PanelParent;                // the client area: category bar and picture area
    vg::FramedVertScrollBox* ToolLeft;     // the category bar (category tree)
    vg::Panel* PanelImage;                 // the picture area: strip and viewer
    vg::HorzImageListBox* HorzImageListBox1; // the thumbnail strip
    vg::Panel* Panel1;                     // the viewer's panel, with its overlays
    vg::ImageViewer* ImageViewer1;         // the picture viewer
    vg::MessagePopup* PopMsgMenu;          // the viewer's right-click menu
    vg::Button* vgbtnBtnMenuDesk;          // its entry "设为桌面": the picture as the wallpaper
    vg::Button* vgbtnBtnMenuSave;          // its entry "另存为...": saves a copy
    vg::AniIndicator* AniIndicator1;       // the busy indicator over the viewer
    vg::ScrollArrow* ScrollArrowLeft1;     // the viewer's step arrows, seen under the pointer
    vg::ScrollArrow* ScrollArrowRight1;
    vg::Panel* PanelText;                  // the description panel over the viewer's bottom
    vg::Text* ImageText;                   // the description in it
    vg::MessagePopup* MessagePopup1;       // the news popup
    vg::Text* PoupMessageText;             // the news popup's text (spelt as the form spells it)
    vg::Button* Button1;                   // the news popup's OK button "确定"
    vg::MessagePopup* MessagePopupSkn;     // the skin chooser
    vg::ListBox* ListBoxSkn;               // its four skin swatches
    vg::Button* BtnClosePop;               // its close button "x"
    vg::Panel* PanelMusic;                 // the volume panel
    vg::Path* PathSound;                   // its mute switch (the speaker)
    vg::TrackBar* TrackBarMusic;           // its volume slider, 0 to 100
    // The four skins' style sets (skin 1 to 4).
    vg::StyleSet vgrsrcs1;
    vg::StyleSet vgrsrcs2;
    vg::StyleSet vgrsrcs3;
    vg::StyleSet vgrsrcs4;
    QFileDialog* dlgOpen1;                   // opens a local picture (Qt's own dialog)
    QFileDialog* dlgSave1;                   // saves the shown picture (Qt's own dialog)
    QTimer* tmr1;                            // the window's 500 ms timer (tmr1Timer); started by FormCreate
    platform::IdleHook* ApplicationEvents1;  // delivers the application's idle event, once FormCreate is done

    // ---- Own fields --------------------------------------------------------
    // The category tree's own catalogue connection.
    std::unique_ptr<Catalogue> Database;
    bool FullScreen = false;
    vg::Button* CurCategoryButton = nullptr; // the sub-category button clicked last
    bool Maximized = false;                  // maximised, or to be maximised on the first idle
    std::uint32_t TextHideTick = 0;          // after this tick the description panel is hidden
    std::string FirstPicFile;                // full path of the first picture; "" when missing
    std::string NDataUrl;                    // packed first catalogue (DB/URL)
    std::string ADataUrl;                    // packed second catalogue (DB/URL1)
    ScheduleThread* Scheduler = nullptr;     // the picture scheduler, from the first idle on
    // The news client, from the first idle on. Its thread clears this field
    // from its end handler (on the UI thread) before it frees itself, so the
    // client is running whenever the field is set.
    UdpClientThread* UdpClient = nullptr;
    bool QuitRequested = false;              // the next idle saves the settings and closes
    std::string CurDbFile;                   // selection: database file
    std::string TableName = Catalogue::Table; // selection: table (never changed)
    std::string CurT1;                       // selection: first level
    std::string CurT2;                       // selection: second level
    std::string CurT3;                       // selection: third level, always ""
    std::string FirstPicText;                // description of the first picture (FirstPicFile)
    // Counts the shows that put a picture into the viewer and the clearings
    // that empty it. A show that finds the count moved on after a slide
    // leaves the viewer and the description to the later action, which
    // brought a picture with its own description or left none.
    unsigned ViewerTurn = 0;
    // Counts the openings of a local folder and the category clicks that
    // start a selection: an opening whose listing sees it change meanwhile
    // gives way to the later action.
    unsigned LocalFolderTurn = 0;
    // While the latest opening's listing runs, catalogue pictures that
    // arrive wait here, to be appended after the folder's pictures.
    bool LocalFolderListing = false;
    std::vector<std::pair<std::string, std::string>> HeldThumbnails; // description, file
    std::atomic<bool> Muted{false};          // sound off: no player runs
    bool HasMusic = false;                   // a downloaded song is known for the selection
    std::string MusicFile;                   // that song's local file
    bool MusicChanged = false;               // the next idle (re)starts the player
    // The song player (the name of the multimedia window it stands in for);
    // none when null.
    std::unique_ptr<platform::MusicPlayer> MusicWnd;
    std::vector<std::string> StatusLines;    // the status-line texts, in order

    // Height of the rolled-down description panel PanelText.
    static constexpr int TextPanelHeight = 80;
    // PathSound's fill with the sound on and off.
    static constexpr const char* SoundOnColour = "#FFF95C12";
    static constexpr const char* SoundOffColour = "#FF575351";

    // ---- Life cycle --------------------------------------------------------
    void FormCreate();
    void FormResize();
    // Places the description panel and the two scroll arrows over the viewer.
    void LayoutOverlays();
    // One call per idle of the event loop: the quit branch, the one-shot
    // start-up of the first idle, or the music player's check.
    void ApplicationEvents1Idle();
    // The 500 ms timer: the description's deadline and the status rotation.
    void tmr1Timer();
    // The lines join the rotation at its end; the line on show stays.
    void AddStatusLines(const std::vector<std::string>& lines) override;
    void BtnExitClick();
    void BtnMaxMinClick();
    void BtnMinClick();
    // The first idle's start-up has run.
    bool StartedUp() const { return !FirstIdle; }

    // ---- The scheduler's and the picture workers' side (UnitMainPictures.cpp)
    CategorySelection CurrentSelection() const override;
    void ClearPictures() override;
    bool ShowsSelection(const std::string& dbFile, const std::string& t1, const std::string& t2,
                        const std::string& t3) const override;
    bool ShowsCategory(const std::string& t1, const std::string& t2, const std::string& t3) const override;
    // AddThumbnail and the category click turn the busy indicator off again.
    void ShowBusy() override;
    // The next idle (re)starts the player; the turning music icon shows
    // while a song is known.
    void ShowMusic(bool hasMusic, const std::string& musicFile) override;
    // Parented to no window, as the box of a worker's end.
    void ShowMessage(const std::string& text) override;

    // ---- Picture viewer and thumbnail strip (UnitMainViewer.cpp) ----------
    // Adds a catalogue picture (its description and the full path of its
    // local file) to the strip; into an empty strip it is selected and shown
    // before the call returns. Only the thumbnail that this call created
    // gets the description, also when a nested call added another meanwhile.
    // Called on the UI thread, from the workers' synchronised calls; lets no
    // exception out.
    void AddThumbnail(const std::string& description, const std::string& file) override;
    // Shows the selected thumbnail: the viewer slides out, loads and fits the
    // picture, slides back in, and the description panel shows its text.
    void HorzImageListBox1Change();
    void HorzImageListBox1Click();
    // Pointer over the viewer (its own coordinates): in the bottom band the
    // description panel rolls down.
    void ImageViewer1MouseMove(QPointF position);
    // Closes the popups, waits out a possible double click, then steps to
    // the next thumbnail with wrap.
    void ImageViewer1Click();
    // Enters or leaves full screen.
    void ImageViewer1DblClick();
    void ImageViewer1MouseDown(Qt::MouseButton button);
    void ScrollArrowLeft1Click();
    void ScrollArrowRight1Click();
    void ScrollArrowLeft1MouseEnter();
    void ScrollArrowLeft1MouseLeave();
    void ScrollArrowRight1MouseEnter();
    void ScrollArrowRight1MouseLeave();
    // The window sees every key before the focused control: a key press
    // gives FormKeyDown (its Qt key code), then FormKeyPress (its character,
    // when it has one).
    void FormKeyDown(int key);
    void FormKeyPress(QChar key);
    void TextBox1KeyDown(int key, QChar keyChar);
    void BtnSknMouseLeave();
    // The right-click menu's entries. Both raise FileCreateError when the
    // copy cannot be written; the wallpaper call may raise too.
    void vgbtnBtnMenuSaveClick();
    void vgbtnBtnMenuDeskClick();

    // ---- Local pictures (UnitMainLocalPictures.cpp) -------------------------
    // The folder of a chosen or dropped file fills the strip.
    void BtnAddLocalPicClick();
    // Files dropped on the window, in the order of the drop.
    void WMDropFiles(const std::vector<std::string>& files);

    // ---- Music player and volume panel (UnitMainMusic.cpp) ----------------
    // The idle handler's music step: when the song changed and the sound is
    // on, closes the player and opens a new one on MusicFile (when a song is
    // known and its file exists in the cache folder), which plays it once
    // from its start.
    void MusicIdleStep();
    // The volume for the player: TrackBarMusic's value times 10, truncated
    // (0 to 1000).
    int MusicVolume() const;
    // The track bar moved: the running player takes the new volume.
    void TrackBarMusicChange();
    // The mute switch: sound off closes the player at once; sound on makes
    // it anew at the next idle, from the song's start.
    void PathSoundClick();
    // Opens or closes the volume panel, placed above the bottom bar's right end.
    void ImageMusicClick();
    void PanelMusicClick();
    // ---- News popup (UnitMainNews.cpp) ------------------------------------
    void ShowNews(const std::string& text) override;
    // Clears UdpClient when it is `client`.
    void NewsClientEnded(const UdpClientThread* client) override;
    // The news popup's OK button "确定": closes the popup.
    void Button1Click();

    // ---- Settings file "mirvex.xn" ----------------------------------------
    // Reads the settings once at start and applies them; a failed write of a
    // new cache folder throws platform::IniWriteError and ends the reading.
    void LoadSettings();
    // The quit's writes: window size and state, volume and mute. Nothing is
    // written by a window whose settings were never loaded (a start that
    // hands over to the updater), so the stored values survive it.
    void WriteQuitSettings();
    bool SettingsLoaded() const { return SettingsRead; }

    // ---- Category tree ------------------------------------------------------
    // Adds one expander per category of the catalogue `dbFile` to the left
    // bar, each with a button per sub-category; the group goes to the top of
    // the bar when `mostTop`. False when the database cannot be read or has
    // no categories.
    bool BuildCategoryTree(const std::string& dbFile, bool mostTop) override;
    // A sub-category button's click: selects it and hands it to the scheduler.
    void SubCategoryButtonClick(vg::Button* sender);

    // ---- Skins and about box -----------------------------------------------
    void BuildSkinList();
    void SkinItemClick(vg::ListBoxItem* item);
    void BtnSknClick();
    void BtnClosePopClick();
    void ListBoxSknKeyDown(int key, QChar keyChar);
    void BtnAboutClick();
    // The style set of a skin number, nullptr for a number outside 1 to 4.
    const vg::StyleSet* StyleSetOfSkin(int skinNumber) const;

signals:
    // The window has closed, by the quit branch or otherwise; the
    // application ends.
    void Closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Scene description (forms/UnitMainScene.cpp).
    void BuildScene();
    void BuildTitleBar();
    void BuildBottomBar();
    void BuildClientArea();
    void BuildViewer();
    void BuildPopups();
    void BuildMusicPanel();
    void BuildDialogs();
    void BindHandlers();
    void BindViewerHandlers();
    void BindMusicHandlers();
    // The client area and the viewer in full screen (the viewer takes the
    // whole window) or in the normal state (the margins it was laid out with).
    void SetFullScreenLayout(bool fullScreen);

    // The stamp (platform::files::FileStamp) of the new program to hand to
    // the updater: the entry the updater takes for its argument
    // (NewProgramArgument) in the program folder, when the updater lies there
    // too, can act on it, and was not handed this very file, unchanged, by an
    // earlier start. "" when there is none to hand over; a new program that
    // is there but not handed over leaves one line in the log.
    std::string PendingNewProgramStamp() const;
    // Tells the user, records `stamp` in the settings as the new program
    // handed over, then starts the updater on it; false (logged) when the
    // stamp cannot be recorded or the updater cannot be started.
    bool StartUpdater(const std::string& stamp);
    void CenterOnScreen();
    void QuitBranch();
    void FirstIdleStartUp();
    void ShowFirstPicture();
    void HideExpiredDescription();
    void RotateStatusLine();

    void ShowDescriptionPanel(std::uint32_t displayMs);
    // Rolls the panel down with the text it holds, the description of the
    // picture on show, for as long as a selection shows it.
    void ShowHeldDescription();
    // Hides the description panel at once and empties its text.
    void HideDescription();
    void RollDownDescription();
    // Empties the viewer; a show still sliding leaves it empty.
    void ClearViewer();
    void StepThumbnail(int delta, bool wrap);
    // What full screen hides, in the order it hides them.
    std::array<QWidget*, 4> FullScreenBars() const;
    void ClosePopups();
    bool DoubleClickFollows();
    bool KeyPreview(QKeyEvent* event);
    void ShowLocalFolder(const std::string& file);
    void AddHeldThumbnails();
    void SaveShownPicture(const std::string& path);
    // Runs a handler that may raise; an error is logged as the end of
    // `action` and shown in the error box, and the window goes on.
    void Report(const char* action, void (TFormMain::*handler)());

    void ChooseCacheFolder(platform::IniFile& ini);
    void LoadFirstPicture(const platform::IniFile& ini);
    void ApplySkinAtStart(int skinNumber);
    void LoadWindowSize(const platform::IniFile& ini);
    void LoadSound(const platform::IniFile& ini);

    FormMainServices Services;
    bool FirstIdle = true;           // the first idle's start-up has not run yet
    bool StatusTickStarted = false;  // LastStatusTick was set by the first tick
    std::uint32_t LastStatusTick = 0;
    std::uint32_t StatusIndex = 0;   // the next status line to show
    bool SettingsRead = false;
    bool QuitDone = false;          // the quit branch has run
};

// The main window, created by the entry routine.
extern TFormMain* FormMain;
