// The main window's life cycle: construction, FormCreate with the hand-over
// to a pending update, the idle handler's quit branch and first-idle
// start-up, the 500 ms timer and the title-bar buttons.
#include "window/UnitMain.h"

#include "BuildConfig.h"
#include "platform/Files.h"
#include "platform/IdleHook.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/MusicPlayer.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/Tick.h"
#include "platform/vg/AniIndicator.h"
#include "platform/vg/Animate.h"
#include "platform/vg/Button.h"
#include "platform/vg/HudWindow.h"
#include "platform/vg/ImageViewer.h"
#include "platform/vg/Panel.h"
#include "platform/vg/ScrollArrow.h"
#include "platform/vg/Text.h"
#include "platform/vg/Visual.h"
#include "window/DataDrive.h"
#include "shared/Globals.h"
#include "shared/ProgramFiles.h"
#include "store/Catalogue.h"
#include "window/ErrorBox.h"
#include "window/ProductName.h"
#include "workers/ScheduleThread.h"
#include "workers/UdpClientThread.h"
#include "workers/UnitGetDBThread.h"
#include "workers/UpdateAppThread.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <exception>
#include <thread>

TFormMain* FormMain = nullptr;

namespace {

constexpr int StatusPeriodMs = 9000;        // a new status line after more than this
constexpr std::uint32_t FirstPicTextMs = 100000; // the first picture's description stays 100 s
constexpr double SlideSeconds = 0.35;
constexpr double RollUpSeconds = 0.3;
constexpr auto QuitPause = std::chrono::milliseconds(500);
constexpr std::uint32_t ExitPumpMs = 100;

// Where the settings keep the stamp of the new program last handed to the
// updater.
constexpr std::string_view HandOffSection = "update";
constexpr std::string_view HandOffKey = "handoff";

// Records `stamp` as the new program handed to the updater; false, with one
// line that ends with `outcome`, when the settings cannot be written.
bool RecordHandOff(const std::string& stamp, const char* outcome)
{
    try {
        platform::IniFile(SettingsFile()).WriteString(HandOffSection, HandOffKey, stamp);
        return true;
    } catch (...) {
        qCWarning(platform::log::App).noquote()
            << "cannot record the new program handed to the updater:" << platform::log::ExceptionText()
            << outcome;
        return false;
    }
}

} // namespace

FormMainServices FormMainServices::Defaults()
{
    FormMainServices s;
    s.TickCount = platform::TickCount;
    s.FindDataDrive = [] { return ::FindDataDrive(); };
    s.ScreenSize = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->size() : QSize(1024, 768);
    };
    // Each worker reaches the window through its WorkerWindow side.
    s.NewScheduler = [](TFormMain* window) {
        return platform::Thread::Create<ScheduleThread>(window);
    };
    s.StartCatalogueDownload = [](TFormMain* window, const std::string& url, const std::string& file,
                                  bool multiPart) {
        platform::Thread::Create<GetDBThread>(window, url, file, multiPart);
    };
    s.NewUdpClient = [](TFormMain* window) {
        return platform::Thread::Create<UdpClientThread>(window);
    };
    s.StartUpdateCheck = [](TFormMain* window) {
        platform::Thread::Create<UpdateAppThread>(window, buildconfig::UpdateKey);
    };
    return s;
}

TFormMain::TFormMain(FormMainServices services) : Services(std::move(services))
{
    BuildScene();
    BindHandlers();
    Database = std::make_unique<Catalogue>();
    try {
        FormCreate();
    } catch (...) {
        // An error while the form is created is shown in a message box, and
        // the window goes on with what it has.
        ShowErrorBox(nullptr, "start-up", std::current_exception());
    }
    CenterOnScreen();
    // Idles reach the window only once it stands: the message boxes above
    // run event loops of their own, and no start-up may run inside them.
    ApplicationEvents1 = new platform::IdleHook([this] { ApplicationEvents1Idle(); }, this);
}

TFormMain::~TFormMain() = default;

void TFormMain::FormCreate()
{
    QGuiApplication::setApplicationDisplayName(ProductName());
    setWindowTitle(ProductName());
    WindowMain->SetText(ProductName());
    StatusText->SetText(QString());
    // An updater that cannot be started must not keep the program from
    // running: the start goes on without the update.
    const std::string pending = PendingNewProgramStamp();
    if (!pending.empty() && StartUpdater(pending)) {
        QuitRequested = true;
        return;
    }
    LayoutOverlays();
    tmr1->start();
    ImageText->SetText(QString());
    vg::SetOpacity(ScrollArrowLeft1, 0);
    vg::SetOpacity(ScrollArrowRight1, 0);
    LoadSettings();
    BuildSkinList();
    setAcceptDrops(true);
}

std::string TFormMain::PendingNewProgramStamp() const
{
    namespace files = platform::files;
    if (!files::FileExists(AppFolder + UpdaterFileName())) return {};
    // The entry the updater will act on: its argument, resolved in its
    // current folder (the program folder) as it resolves it. Another spelling
    // beside it (a folder "mirvex.new" beside the file "Mirvex.new") is not
    // what it takes, so it is not what this check may judge.
    const std::string newProgram = files::Resolve(AppFolder + std::string(NewProgramArgument));
    const std::string stamp = files::FileStamp(newProgram);
    if (stamp.empty()) return {};
    // A new program the updater can neither put in place nor remove would
    // be handed over again at every start, and the window would never come.
    const std::string refusal = files::NewProgramRefusal(newProgram);
    if (!refusal.empty()) {
        qCWarning(platform::log::App).noquote()
            << "new program" << platform::text::ToQString(newProgram) << platform::text::ToQString(refusal)
            << "- the updater could not take it; starting without the update";
        return {};
    }
    // Whatever kept the updater from taking it (an immutable file, say),
    // the same file would come back at every start.
    if (stamp == platform::IniFile(SettingsFile()).ReadString(HandOffSection, HandOffKey, "")) {
        qCWarning(platform::log::App).noquote()
            << "new program" << platform::text::ToQString(newProgram)
            << "was handed to the updater before and is still there unchanged - starting without the update";
        return {};
    }
    return stamp;
}

bool TFormMain::StartUpdater(const std::string& stamp)
{
    QMessageBox box(QMessageBox::NoIcon, ProductName() + QStringLiteral("升级提示"),
                    ProductName() + QStringLiteral("需要升级才能运行"), QMessageBox::Ok);
    box.exec();
    // Recorded before the updater runs: once it has started, this program
    // quits, and the next start must know what was handed over.
    if (!RecordHandOff(stamp, "- starting without the update")) return false;
    // The updater runs in the program folder, whatever the current folder
    // is: it takes the new program from its own current folder, named on
    // its command line as the updater has always been given it.
    const std::string updater = AppFolder + UpdaterFileName();
    const auto started = platform::process::Start(updater, {std::string(NewProgramArgument)}, AppFolder);
    if (started) return true;
    qCWarning(platform::log::App).noquote()
        << "cannot start the updater" << platform::text::ToQString(updater) << ":"
        << platform::text::ToQString(started.Error) << "- starting without the update";
    // No updater saw the file: the next start may hand it over again.
    RecordHandOff("", "- the next start hands it over only once it has changed");
    return false;
}

void TFormMain::CenterOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void TFormMain::FormResize()
{
    LayoutOverlays();
}

void TFormMain::LayoutOverlays()
{
    // From the viewer's own size (its position moves while it slides), so
    // the panel lies along its bottom edge in full screen too, where the
    // viewer has no right margin: in the normal state the viewer is Panel1
    // less that margin of 10.
    PanelText->setGeometry(2, ImageViewer1->height() - TextPanelHeight, ImageViewer1->width(),
                           TextPanelHeight);
    ScrollArrowRight1->setGeometry(ImageViewer1->width() - ScrollArrowRight1->width(), 0,
                                   ScrollArrowRight1->width(), ImageViewer1->height());
    ScrollArrowLeft1->setGeometry(0, 0, ScrollArrowLeft1->width(), ImageViewer1->height());
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit Closed();
}

// ---- Idle handler -----------------------------------------------------------

void TFormMain::ApplicationEvents1Idle()
{
    if (QuitRequested) {
        QuitBranch();
        return;
    }
    if (FirstIdle) {
        FirstIdleStartUp();
        return;
    }
    MusicIdleStep();
}

void TFormMain::QuitBranch()
{
    // The window closes once; idles that come before the event loop has
    // ended find nothing more to do.
    if (QuitDone) return;
    QuitDone = true;
    std::this_thread::sleep_for(QuitPause);
    try {
        WriteQuitSettings();
    } catch (...) {
        // The window closes even when the settings cannot be written.
        qCWarning(platform::log::App) << "settings not saved at exit:" << platform::log::ExceptionText();
    }
    close();
}

void TFormMain::FirstIdleStartUp()
{
    FirstIdle = false;
    if (Maximized) showMaximized();
    // Workers of the start-up, each running from its creation, in this order:
    //  - Scheduler = the picture scheduler, which creates its three picture
    //    workers;
    if (Services.NewScheduler) Scheduler = Services.NewScheduler(this);
    //  - UdpClient = the news client;
    if (Services.NewUdpClient) UdpClient = Services.NewUdpClient(this);
    //  - the two catalogue downloads, which free themselves when they end.
    if (Services.StartCatalogueDownload) {
        Services.StartCatalogueDownload(this, NDataUrl, AppFolder + std::string(NDataFileName), false);
        Services.StartCatalogueDownload(this, ADataUrl, AppFolder + std::string(ADataFileName), true);
    }
    ShowFirstPicture();
    // Then the update check, which frees itself when it ends.
    if (Services.StartUpdateCheck) Services.StartUpdateCheck(this);
    LayoutOverlays();
}

void TFormMain::ShowFirstPicture()
{
    if (!platform::files::FileExists(FirstPicFile)) return;
    try {
        const unsigned before = ViewerTurn;
        vg::AnimateFloatWait(ImageViewer1, vg::FloatProperty::PositionX, width(), SlideSeconds);
        // A picture of the strip shown during the slide-out stays on show,
        // with its description, and a viewer emptied meanwhile stays empty;
        // the viewer only comes back.
        if (ViewerTurn != before) {
            vg::AnimateFloatWait(ImageViewer1, vg::FloatProperty::PositionX, 0, SlideSeconds);
            return;
        }
        const unsigned turn = ++ViewerTurn;
        ImageViewer1->LoadFromFile(platform::files::Resolve(FirstPicFile));
        ImageViewer1->BestFit();
        vg::AnimateFloatWait(ImageViewer1, vg::FloatProperty::PositionX, 0, SlideSeconds);
        if (turn != ViewerTurn) return;
        if (!FirstPicText.empty()) {
            PanelText->show();
            ImageText->show();
            ImageText->SetText(platform::text::ToQString(FirstPicText));
            FirstPicText.clear();
            TextHideTick = Services.TickCount() + FirstPicTextMs;
        }
    } catch (...) {
        // Start-up goes on without the first picture.
        qCWarning(platform::log::Pictures) << "first picture" << platform::log::Escaped(FirstPicFile)
                                         << "not shown:" << platform::log::ExceptionText();
    }
}

// ---- Timer --------------------------------------------------------------------

void TFormMain::tmr1Timer()
{
    if (!StatusTickStarted) {
        LastStatusTick = Services.TickCount();
        StatusTickStarted = true;
    }
    HideExpiredDescription();
    RotateStatusLine();
}

void TFormMain::AddStatusLines(const std::vector<std::string>& lines)
{
    StatusLines.insert(StatusLines.end(), lines.begin(), lines.end());
}

void TFormMain::HideExpiredDescription()
{
    if (PanelText->isHidden() || ImageText->GetText().isEmpty()) return;
    if (Services.TickCount() <= TextHideTick) return;
    const unsigned turn = ViewerTurn;
    vg::AnimateFloatWait(PanelText, vg::FloatProperty::Height, 0, RollUpSeconds);
    PanelText->hide();
    ImageText->hide();
    ImageViewer1->update();
    // A picture put into the viewer while the panel rolled up found the panel
    // still visible and only gave it its description: that description is
    // the new picture's, and shows as a selection shows it.
    if (turn != ViewerTurn && !ImageText->GetText().isEmpty()) ShowHeldDescription();
}

void TFormMain::RotateStatusLine()
{
    const std::uint32_t now = Services.TickCount();
    if (StatusLines.empty() || now - LastStatusTick <= StatusPeriodMs) return;
    LastStatusTick = now;
    // After the last line one rotation only resets the index, so the last
    // line stays for two periods.
    if (StatusIndex < StatusLines.size()) {
        StatusText->SetText(platform::text::ToQString(StatusLines[StatusIndex]));
        ++StatusIndex;
    } else {
        StatusIndex = 0;
    }
}

// ---- Title-bar buttons ---------------------------------------------------------

void TFormMain::BtnExitClick()
{
    try {
        hide();
        QCoreApplication::processEvents();
        // The news client's end handler clears UdpClient before the client
        // goes, so a set field is a client that still runs.
        if (UdpClient) UdpClient->Logout();
        const std::uint32_t start = platform::TickCount();
        while (platform::TicksSince(start) < ExitPumpMs) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        AniIndicator1->SetAnimationEnabled(false);
        FloatAnimation1->SetEnabled(false);
        QuitRequested = true;
    } catch (...) {
        // Whatever failed, the steps after it are skipped.
        qCWarning(platform::log::App) << "exit steps cut short:" << platform::log::ExceptionText();
    }
}

void TFormMain::BtnMaxMinClick()
{
    if (windowState() & Qt::WindowMinimized) return;
    if (windowState() & Qt::WindowMaximized) {
        showNormal();
        BtnMaxMin->SetHint(QStringLiteral("最大化"));
        Maximized = false;
    } else {
        showMaximized();
        BtnMaxMin->SetHint(QStringLiteral("还原"));
        Maximized = true;
    }
}

void TFormMain::BtnMinClick()
{
    showMinimized();
}
