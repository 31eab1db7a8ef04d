// The main window's picture area: the thumbnail strip and the catalogue
// pictures that arrive in it, the viewer's slides, the description panel,
// stepping, full screen and the right-click menu. Local pictures are in
// UnitMainLocalPictures.cpp.
#include "window/UnitMain.h"

#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/vg/AniIndicator.h"
#include "platform/vg/Animate.h"
#include "platform/vg/Button.h"
#include "platform/vg/FramedVertScrollBox.h"
#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/HudPanel.h"
#include "platform/vg/ImageListItem.h"
#include "platform/vg/ImageViewer.h"
#include "platform/vg/MessagePopup.h"
#include "platform/vg/Panel.h"
#include "platform/vg/ScrollArrow.h"
#include "platform/vg/Text.h"
#include "platform/vg/TextBox.h"
#include "platform/vg/Visual.h"
#include "window/DesktopWallpaper.h"
#include "shared/Globals.h"
#include "window/ErrorBox.h"
#include "window/FileCreateError.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <array>
#include <exception>

using platform::text::FromQString;
using platform::text::ToQString;

namespace {

constexpr double SlideSeconds = 0.35;
constexpr std::uint32_t MsPerUnitShown = 500;    // selection and pointer: per UTF-16 unit
constexpr std::uint32_t MsPerByteAdded = 1000;   // AddThumbnail: per byte of the description
constexpr int PointerSideBand = 100;             // no panel within this of either side
constexpr double ArrowOpacityOver = 0.3;
constexpr int DoubleClickMargin = 300;           // the click steps this long before the interval ends
constexpr const char* WallpaperCopy = "spdesktop.jpg";

// Notes a left double click anywhere in the application while it lives, and
// ends a waiting loop then.
class DoubleClickWatch : public QObject {
public:
    DoubleClickWatch() { qApp->installEventFilter(this); }
    ~DoubleClickWatch() override { qApp->removeEventFilter(this); }

    bool seen = false;
    QEventLoop* loop = nullptr;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            seen = true;
            // The double click is still delivered; the loop ends after it.
            if (loop) loop->quit();
        }
        return false;
    }
};

} // namespace

void TFormMain::BindViewerHandlers()
{
    connect(HorzImageListBox1, &vg::HorzImageListBox::Change, this, &TFormMain::HorzImageListBox1Change);
    connect(HorzImageListBox1, &vg::HorzImageListBox::Click, this, &TFormMain::HorzImageListBox1Click);
    connect(ImageViewer1, &vg::ImageViewer::Click, this, &TFormMain::ImageViewer1Click);
    connect(ImageViewer1, &vg::ImageViewer::DblClick, this, &TFormMain::ImageViewer1DblClick);
    connect(ImageViewer1, &vg::ImageViewer::MouseDown, this,
            [this](Qt::MouseButton button, QPointF) { ImageViewer1MouseDown(button); });
    connect(ImageViewer1, &vg::ImageViewer::MouseMove, this, &TFormMain::ImageViewer1MouseMove);
    connect(ToolLeft, &vg::FramedVertScrollBox::Click, this, &TFormMain::ImageViewer1Click);
    connect(ImageText, &vg::Text::Click, this, &TFormMain::ImageViewer1Click);
    connect(ScrollArrowLeft1, &vg::ScrollArrow::Click, this, &TFormMain::ScrollArrowLeft1Click);
    connect(ScrollArrowRight1, &vg::ScrollArrow::Click, this, &TFormMain::ScrollArrowRight1Click);
    connect(ScrollArrowLeft1, &vg::ScrollArrow::MouseEnter, this, &TFormMain::ScrollArrowLeft1MouseEnter);
    connect(ScrollArrowLeft1, &vg::ScrollArrow::MouseLeave, this, &TFormMain::ScrollArrowLeft1MouseLeave);
    connect(ScrollArrowRight1, &vg::ScrollArrow::MouseEnter, this, &TFormMain::ScrollArrowRight1MouseEnter);
    connect(ScrollArrowRight1, &vg::ScrollArrow::MouseLeave, this, &TFormMain::ScrollArrowRight1MouseLeave);
    connect(TextBox1, &vg::TextBox::KeyDown, this, &TFormMain::TextBox1KeyDown);
    for (vg::Button* button : {BtnExit, BtnMaxMin, BtnAddLocalPic, BtnSkn, BtnAbout, BtnMin})
        connect(button, &vg::Button::MouseLeave, this, &TFormMain::BtnSknMouseLeave);
    connect(BtnAddLocalPic, &QPushButton::clicked, this,
            [this] { Report("opening local pictures", &TFormMain::BtnAddLocalPicClick); });
    connect(vgbtnBtnMenuSave, &QPushButton::clicked, this,
            [this] { Report("saving the picture", &TFormMain::vgbtnBtnMenuSaveClick); });
    connect(vgbtnBtnMenuDesk, &QPushButton::clicked, this,
            [this] { Report("setting the wallpaper", &TFormMain::vgbtnBtnMenuDeskClick); });
    // The viewer also changes its size without a resize of the window, when
    // full screen hides or shows the bars of a maximised window. Its panel
    // has its new size by then.
    ImageViewer1->installEventFilter(this);
}

void TFormMain::Report(const char* action, void (TFormMain::*handler)())
{
    try {
        (this->*handler)();
    } catch (...) {
        ShowErrorBox(this, action, std::current_exception());
    }
}

// ---- Catalogue pictures ------------------------------------------------------

void TFormMain::AddThumbnail(const std::string& description, const std::string& file)
{
    if (LocalFolderListing) {
        HeldThumbnails.emplace_back(description, file);
        return;
    }
    try {
        if (AniIndicator1->AnimationEnabled()) AniIndicator1->SetAnimationEnabled(false);
        if (!AniIndicator1->isHidden()) AniIndicator1->hide();
        // Into an empty strip the add selects the thumbnail and shows it,
        // running the event loop: nested calls may add or clear meanwhile.
        // The thumbnail carries its description from the start, so that show
        // finds it there.
        const QPointer<vg::ImageListItem> added =
            HorzImageListBox1->AddFile(ToQString(file), ToQString(description));
        if (!added) return;
        if (PanelText->isHidden() && !description.empty()) {
            // Shown as it stands: the text of the picture on show, no roll-down.
            // The timer leaves a panel it rolled up at no height, so the panel
            // takes its full height back.
            TextHideTick = Services.TickCount() +
                           MsPerByteAdded * static_cast<std::uint32_t>(platform::text::AnsiByteLength(description));
            PanelText->resize(PanelText->width(), TextPanelHeight);
            PanelText->show();
            ImageText->show();
        }
    } catch (...) {
        // A worker's picture never breaks its synchronised call.
        qCWarning(platform::log::Pictures) << "picture" << platform::log::Escaped(file) << "not added to the strip:"
                                         << platform::log::ExceptionText();
    }
}

// ---- Showing the selected thumbnail ---------------------------------------------

void TFormMain::HorzImageListBox1Change()
{
    const vg::ImageListItem* selected = HorzImageListBox1->Selected();
    if (!selected || selected->FileName().isEmpty()) return;
    if (selected->GetText().isEmpty()) HideDescription();
    try {
        vg::AnimateFloatWait(ImageViewer1, vg::FloatProperty::PositionX, width(), SlideSeconds);
        // The slide ran the event loop: the selection may have moved on, the
        // strip may have been cleared and filled with another category, and
        // other shows may have run inside it. The picture and its description
        // are both taken from the thumbnail selected now.
        const QPointer<vg::ImageListItem> shown = HorzImageListBox1->Selected();
        const QString description = shown ? shown->GetText() : QString();
        if (description.isEmpty()) HideDescription();
        const unsigned turn = ++ViewerTurn;
        if (shown) ImageViewer1->LoadFromFile(FromQString(shown->FileName()));
        ImageViewer1->BestFit();
        vg::AnimateFloatWait(ImageViewer1, vg::FloatProperty::PositionX, 0, SlideSeconds);
        // A picture put into the viewer during the slide-in came with its own
        // description; a thumbnail that went without one (the strip cleared,
        // a local folder shown) takes its description with it.
        if (turn != ViewerTurn) return;
        if (!shown || !shown->IsSelected()) {
            HideDescription();
            return;
        }
        ImageText->SetText(description);
        // A visible panel only takes the new text and keeps its deadline.
        if (PanelText->isHidden() && !description.isEmpty())
            ShowDescriptionPanel(MsPerUnitShown * static_cast<std::uint32_t>(description.size()));
    } catch (...) {
        // The viewer stays where the failing step left it.
        qCWarning(platform::log::Pictures) << "selected picture not shown:" << platform::log::ExceptionText();
    }
}

void TFormMain::HideDescription()
{
    PanelText->hide();
    ImageText->hide();
    ImageText->SetText(QString());
}

void TFormMain::ClearViewer()
{
    // A show whose slide is still under way finds the count moved on, and
    // neither loads its picture nor shows its description afterwards.
    ++ViewerTurn;
    ImageViewer1->ClearBitmap();
}

void TFormMain::ShowDescriptionPanel(std::uint32_t displayMs)
{
    TextHideTick = Services.TickCount() + displayMs;
    PanelText->show();
    ImageText->show();
    RollDownDescription();
}

void TFormMain::ShowHeldDescription()
{
    ShowDescriptionPanel(MsPerUnitShown * static_cast<std::uint32_t>(ImageText->GetText().size()));
}

void TFormMain::RollDownDescription()
{
    vg::AnimateFloatWait(PanelText, vg::FloatProperty::Height, TextPanelHeight, SlideSeconds);
}

void TFormMain::ImageViewer1MouseMove(QPointF position)
{
    const double bottomBand = ImageViewer1->height() - TextPanelHeight;
    if (position.y() > bottomBand && position.x() > PointerSideBand &&
        position.x() < ImageViewer1->width() - PointerSideBand && !ImageText->GetText().isEmpty() &&
        PanelText->isHidden())
        ShowHeldDescription();
}

// ---- Stepping ------------------------------------------------------------------

void TFormMain::StepThumbnail(int delta, bool wrap)
{
    const int count = HorzImageListBox1->Count();
    const int index = HorzImageListBox1->SelectedIndex();
    if (count == 0 || index < 0) return;
    int target = index + delta;
    if (target >= count || target < 0) {
        if (!wrap) return;
        target = target < 0 ? count - 1 : 0;
    }
    // Selecting the selected thumbnail again changes nothing.
    HorzImageListBox1->Item(target)->SetIsSelected(true);
}

void TFormMain::ScrollArrowLeft1Click()
{
    StepThumbnail(-1, false);
}

void TFormMain::ScrollArrowRight1Click()
{
    StepThumbnail(1, false);
}

void TFormMain::FormKeyPress(QChar key)
{
    if (FullScreen && key == QLatin1Char(' ')) StepThumbnail(1, true);
}

void TFormMain::TextBox1KeyDown(int key, QChar)
{
    if (FullScreen && key == Qt::Key_Space) StepThumbnail(1, false);
}

void TFormMain::ScrollArrowLeft1MouseEnter()
{
    vg::SetOpacity(ScrollArrowLeft1, ArrowOpacityOver);
}

void TFormMain::ScrollArrowLeft1MouseLeave()
{
    vg::SetOpacity(ScrollArrowLeft1, 0);
}

void TFormMain::ScrollArrowRight1MouseEnter()
{
    vg::SetOpacity(ScrollArrowRight1, ArrowOpacityOver);
}

void TFormMain::ScrollArrowRight1MouseLeave()
{
    vg::SetOpacity(ScrollArrowRight1, 0);
}

// ---- Clicks, popups and focus -------------------------------------------------------

void TFormMain::ClosePopups()
{
    if (MessagePopupSkn->IsOpen()) MessagePopupSkn->ClosePopup();
    if (PopMsgMenu->IsOpen()) PopMsgMenu->ClosePopup();
    if (!PanelMusic->isHidden()) PanelMusic->hide();
}

void TFormMain::HorzImageListBox1Click()
{
    ClosePopups();
}

void TFormMain::ImageViewer1Click()
{
    ClosePopups();
    if (DoubleClickFollows()) return;
    StepThumbnail(1, true);
}

bool TFormMain::DoubleClickFollows()
{
    DoubleClickWatch watch;
    // The queue is looked at once, however short the interval.
    QCoreApplication::processEvents();
    const int wait = QApplication::doubleClickInterval() - DoubleClickMargin;
    if (watch.seen || wait < 0) return watch.seen;
    // Everything keeps running meanwhile, a further click on the viewer too.
    QEventLoop loop;
    watch.loop = &loop;
    QTimer::singleShot(wait + 1, &loop, &QEventLoop::quit);
    loop.exec();
    return watch.seen;
}

void TFormMain::ImageViewer1MouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton) PopMsgMenu->Popup();
}

void TFormMain::BtnSknMouseLeave()
{
    TextBox1->setFocus(Qt::OtherFocusReason);
}

// ---- Full screen and keys ---------------------------------------------------------

std::array<QWidget*, 4> TFormMain::FullScreenBars() const
{
    return {ToolLeft, ToolBottom, ToolTop, HorzImageListBox1};
}

void TFormMain::ImageViewer1DblClick()
{
    for (QWidget* bar : FullScreenBars()) bar->setVisible(FullScreen);
    FullScreen = !FullScreen;
    SetFullScreenLayout(FullScreen);
    if (FullScreen)
        showMaximized();
    else
        showNormal();
}

void TFormMain::FormKeyDown(int key)
{
    if (key != Qt::Key_Escape || !FullScreen) return;
    showNormal();
    for (QWidget* bar : FullScreenBars()) bar->show();
    FullScreen = false;
    SetFullScreenLayout(false);
}

void TFormMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Keys reach the window's platform window before any control.
    if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::KeyPress)
        return KeyPreview(static_cast<QKeyEvent*>(event));
    if (watched == ImageViewer1 && event->type() == QEvent::Resize) LayoutOverlays();
    return QWidget::eventFilter(watched, event);
}

bool TFormMain::KeyPreview(QKeyEvent* event)
{
    FormKeyDown(event->key());
    const QString text = event->text();
    if (text.isEmpty()) return false;
    // One press of the space bar in full screen is one step: having stepped
    // here, the key goes no further (TextBox1 would step once more).
    const bool steps = FullScreen && text.front() == QLatin1Char(' ');
    FormKeyPress(text.front());
    return steps;
}

// ---- The right-click menu ---------------------------------------------------------

void TFormMain::vgbtnBtnMenuSaveClick()
{
    PopMsgMenu->ClosePopup();
    if (ImageViewer1->IsEmpty()) return;
    if (dlgSave1->exec() != QDialog::Accepted) return;
    const QStringList chosen = dlgSave1->selectedFiles();
    if (chosen.isEmpty()) return;
    SaveShownPicture(FromQString(chosen.front()));
}

void TFormMain::vgbtnBtnMenuDeskClick()
{
    PopMsgMenu->ClosePopup();
    if (ImageViewer1->IsEmpty()) return;
    // Joined as it stands: the cache folder carries its closing separator.
    const std::string copy = CacheFolder + WallpaperCopy;
    SaveShownPicture(copy);
    SetDesktopWallpaper(platform::text::ToUtf16(copy));
}

void TFormMain::SaveShownPicture(const std::string& path)
{
    // A name of no picture type writes nothing, quietly.
    if (ImageViewer1->SaveToFile(path) == vg::SaveResult::WriteFailed)
        throw FileCreateError(path);
}
