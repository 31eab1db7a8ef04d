// The main window's picture area on the real widgets with real picture
// files: catalogue pictures arriving in the strip, the slides and the
// description panel, stepping, clicks, full screen, keys, local pictures,
// saving and the wallpaper copy.
#include "FormFixture.h"
#include "PictureFiles.h"

#include "ThreadBase.h"
#include "platform/vg/AniIndicator.h"
#include "platform/vg/Button.h"
#include "platform/vg/FramedVertScrollBox.h"
#include "platform/vg/HudPanel.h"
#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/ImageListItem.h"
#include "platform/vg/ImageViewer.h"
#include "platform/vg/MessagePopup.h"
#include "platform/vg/Panel.h"
#include "platform/vg/ScrollArrow.h"
#include "platform/vg/Text.h"
#include "platform/vg/TextBox.h"
#include "platform/vg/Visual.h"

#include <QApplication>
#include <QMouseEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>

using guitest::FormTest;
using guitest::ReadPicture;
using guitest::RunLoopUntil;
using guitest::WritePicture;

namespace {

class Viewer : public FormTest {
protected:
    // A shown window whose first idle has run.
    std::unique_ptr<TFormMain> ShownForm()
    {
        auto f = MakeForm();
        f->show();
        EXPECT_TRUE(RunLoopUntil([&] { return f->StartedUp(); }));
        return f;
    }

    // Fills the strip with `count` local pictures of distinct colours,
    // thumbnail `selected` selected (-1: none), without a Change.
    void Fill(TFormMain& f, int count, int selected)
    {
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
        for (int i = 0; i < count; ++i) Picture("p" + std::to_string(i) + ".png", colours[i % 5]);
        vg::HorzImageListBox& box = *f.HorzImageListBox1;
        box.BeginUpdate();
        box.AddFolder(QString::fromStdString(pictures.path()));
        if (selected >= 0)
            box.Item(selected)->SetIsSelected(true);
        else if (box.Selected())
            box.Selected()->SetIsSelected(false);
        box.EndUpdate();
    }

    std::string Picture(const std::string& name, QColor colour = Qt::red, QSize size = QSize(64, 48))
    {
        WritePicture(pictures / name, colour, size);
        return pictures / name;
    }

    // The colour at the middle of what the viewer holds.
    static QColor ShownColour(const TFormMain& f)
    {
        const QImage& bitmap = f.ImageViewer1->Bitmap();
        return bitmap.isNull() ? QColor() : bitmap.pixelColor(2, 2);
    }

    testsupport::TempDir pictures;
};

} // namespace

// ---- AddThumbnail -------------------------------------------------------------

TEST_F(Viewer, AddThumbnailIntoAnEmptyStripShowsThePictureBeforeItReturns)
{
    auto f = ShownForm();
    f->AniIndicator1->show();
    f->AniIndicator1->SetAnimationEnabled(true);
    f->AddThumbnail("abc", Picture("a.png", Qt::green));
    EXPECT_FALSE(f->AniIndicator1->AnimationEnabled());
    EXPECT_TRUE(f->AniIndicator1->isHidden());
    ASSERT_EQ(f->HorzImageListBox1->Count(), 1);
    EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), 0);
    EXPECT_EQ(f->FirstPicText, "abc");
    EXPECT_EQ(f->HorzImageListBox1->Item(0)->GetText(), QStringLiteral("abc"));
    EXPECT_EQ(ShownColour(*f), QColor(Qt::green));
    EXPECT_EQ(f->ImageViewer1->x(), 0);
    EXPECT_EQ(f->ImageText->GetText(), QStringLiteral("abc"));
    EXPECT_FALSE(f->PanelText->isHidden());
    EXPECT_EQ(f->PanelText->height(), TFormMain::TextPanelHeight);
}

TEST_F(Viewer, AddThumbnailIntoAFilledStripAppendsWithoutChangingTheSelection)
{
    auto f = ShownForm();
    f->AddThumbnail("first", Picture("a.png", Qt::green));
    f->AddThumbnail("second", Picture("b.png", Qt::blue));
    ASSERT_EQ(f->HorzImageListBox1->Count(), 2);
    EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), 0);
    EXPECT_EQ(f->HorzImageListBox1->Item(1)->GetText(), QStringLiteral("second"));
    EXPECT_EQ(f->FirstPicText, "first");
    EXPECT_EQ(ShownColour(*f), QColor(Qt::green));
}

TEST_F(Viewer, AddThumbnailOfAFileThatIsNoPictureAddsNothing)
{
    auto f = ShownForm();
    f->AniIndicator1->SetAnimationEnabled(true);
    f->AddThumbnail("script", app / "cache/ndata.sqbpic_new7get.php");
    EXPECT_EQ(f->HorzImageListBox1->Count(), 0);
    EXPECT_EQ(f->FirstPicText, "script");
    EXPECT_FALSE(f->AniIndicator1->AnimationEnabled());
    EXPECT_TRUE(f->PanelText->isHidden());
}

TEST_F(Viewer, ANestedAddThumbnailDuringTheSlideDoesNotTakeTheOuterLabel)
{
    auto f = ShownForm();
    const std::string second = Picture("b.png", Qt::blue);
    bool nestedRan = false;
    QTimer::singleShot(100, [&] {
        f->AddThumbnail("inner", second);
        nestedRan = true;
    });
    f->AddThumbnail("outer", Picture("a.png", Qt::green));
    ASSERT_TRUE(nestedRan);
    ASSERT_EQ(f->HorzImageListBox1->Count(), 2);
    EXPECT_EQ(f->HorzImageListBox1->Item(0)->GetText(), QStringLiteral("outer"));
    EXPECT_EQ(f->HorzImageListBox1->Item(1)->GetText(), QStringLiteral("inner"));
}

TEST_F(Viewer, AStripClearedDuringTheSlideLeavesTheOuterAddNothingToLabel)
{
    auto f = ShownForm();
    QTimer::singleShot(100, [&] { f->HorzImageListBox1->Clear(); });
    f->AddThumbnail("outer", Picture("a.png", Qt::green));
    EXPECT_EQ(f->HorzImageListBox1->Count(), 0);
}

// ---- Stepping -------------------------------------------------------------------

namespace {

enum class Handler { Click, RightArrow, LeftArrow, SpaceKeyPress, SpaceTextBox };

struct StepCase {
    Handler handler;
    int count;    // thumbnails in the strip
    int selected; // selected before, -1 for none
    int expected; // selected after
};

std::string Describe(const StepCase& c)
{
    const char* names[] = {"Click", "RightArrow", "LeftArrow", "SpaceKeyPress", "SpaceTextBox"};
    return std::string(names[static_cast<int>(c.handler)]) + " n=" + std::to_string(c.count) +
           " i=" + std::to_string(c.selected);
}

void RunHandler(TFormMain& f, Handler handler)
{
    switch (handler) {
    case Handler::Click: f.ImageViewer1Click(); break;
    case Handler::RightArrow: f.ScrollArrowRight1Click(); break;
    case Handler::LeftArrow: f.ScrollArrowLeft1Click(); break;
    case Handler::SpaceKeyPress: f.FormKeyPress(QLatin1Char(' ')); break;
    case Handler::SpaceTextBox: f.TextBox1KeyDown(Qt::Key_Space, QLatin1Char(' ')); break;
    }
}

class Stepping : public Viewer, public ::testing::WithParamInterface<StepCase> {};

} // namespace

TEST_P(Stepping, SelectsItsTargetOrNothing)
{
    const StepCase c = GetParam();
    SCOPED_TRACE(Describe(c));
    auto f = ShownForm();
    Fill(*f, c.count, c.selected);
    f->FullScreen = true; // the space bar steps in full screen only
    QSignalSpy changes(f->HorzImageListBox1, &vg::HorzImageListBox::Change);
    RunHandler(*f, c.handler);
    EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), c.expected);
    EXPECT_EQ(changes.count(), c.expected == c.selected ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Stepping,
    ::testing::Values(
        // Empty strip, and a strip with nothing selected: nothing happens.
        StepCase{Handler::Click, 0, -1, -1}, StepCase{Handler::RightArrow, 0, -1, -1},
        StepCase{Handler::LeftArrow, 0, -1, -1}, StepCase{Handler::SpaceKeyPress, 0, -1, -1},
        StepCase{Handler::SpaceTextBox, 0, -1, -1}, StepCase{Handler::Click, 3, -1, -1},
        // One thumbnail: the wrapping handlers select it again, without a change.
        StepCase{Handler::Click, 1, 0, 0}, StepCase{Handler::SpaceKeyPress, 1, 0, 0},
        StepCase{Handler::RightArrow, 1, 0, 0}, StepCase{Handler::LeftArrow, 1, 0, 0},
        // The last thumbnail.
        StepCase{Handler::Click, 3, 2, 0}, StepCase{Handler::RightArrow, 3, 2, 2},
        StepCase{Handler::LeftArrow, 3, 2, 1}, StepCase{Handler::SpaceKeyPress, 3, 2, 0},
        StepCase{Handler::SpaceTextBox, 3, 2, 2},
        // The first thumbnail.
        StepCase{Handler::Click, 3, 0, 1}, StepCase{Handler::RightArrow, 3, 0, 1},
        StepCase{Handler::LeftArrow, 3, 0, 0}, StepCase{Handler::SpaceKeyPress, 3, 0, 1},
        StepCase{Handler::SpaceTextBox, 3, 0, 1}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(Viewer, TheSpaceBarOutsideFullScreenDoesNothing)
{
    auto f = ShownForm();
    Fill(*f, 3, 0);
    f->FormKeyPress(QLatin1Char(' '));
    f->TextBox1KeyDown(Qt::Key_Space, QLatin1Char(' '));
    EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), 0);
}

// ---- The selection's slides and the description panel ----------------------------

namespace {

struct TimingCase {
    const char* description;
    std::uint32_t onSelection; // ms the panel stays when a selection shows it
    std::uint32_t onAdd;       // ms when AddThumbnail shows it
};

class DescriptionTiming : public Viewer, public ::testing::WithParamInterface<TimingCase> {};

} // namespace

TEST_P(DescriptionTiming, OnSelectionPerUtf16UnitAndFromAddThumbnailPerByte)
{
    const TimingCase c = GetParam();
    auto f = ShownForm();
    // Thumbnail 0 without a description leaves the panel hidden.
    f->AddThumbnail("", Picture("a.png", Qt::green));
    ASSERT_TRUE(f->PanelText->isHidden());
    now += 1000;
    f->AddThumbnail(c.description, Picture("b.png", Qt::blue));
    EXPECT_FALSE(f->PanelText->isHidden());
    EXPECT_EQ(f->TextHideTick, now + c.onAdd);
    EXPECT_TRUE(f->ImageText->GetText().isEmpty()); // shown as it stands

    f->PanelText->hide();
    now += 1000;
    f->HorzImageListBox1->Item(1)->SetIsSelected(true);
    EXPECT_EQ(f->ImageText->GetText(), QString::fromUtf8(c.description));
    EXPECT_EQ(f->TextHideTick, now + c.onSelection);
    EXPECT_EQ(f->PanelText->height(), TFormMain::TextPanelHeight);

    // The timer hides it once the deadline has passed, not before.
    now = f->TextHideTick;
    f->tmr1Timer();
    EXPECT_FALSE(f->PanelText->isHidden());
    now += 1;
    f->tmr1Timer();
    EXPECT_TRUE(f->PanelText->isHidden());
    EXPECT_EQ(f->PanelText->height(), 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, DescriptionTiming,
                         ::testing::Values(TimingCase{"abc", 1500, 3000},
                                           TimingCase{"\xe4\xbd\xa0\xe5\xa5\xbd", 1000, 4000})); // 你好

TEST_F(Viewer, AnEmptyDescriptionHidesThePanelBeforeTheSlide)
{
    auto f = ShownForm();
    f->AddThumbnail("first", Picture("a.png", Qt::green));
    f->AddThumbnail("", Picture("b.png", Qt::blue));
    ASSERT_FALSE(f->PanelText->isHidden());
    bool hiddenDuringSlide = false;
    QTimer::singleShot(100, [&] {
        hiddenDuringSlide = f->PanelText->isHidden() && f->ImageText->isHidden() &&
                            f->ImageText->GetText().isEmpty() && f->ImageViewer1->x() > 0;
    });
    f->HorzImageListBox1->Item(1)->SetIsSelected(true);
    EXPECT_TRUE(hiddenDuringSlide);
    EXPECT_TRUE(f->PanelText->isHidden());
    EXPECT_EQ(ShownColour(*f), QColor(Qt::blue));
}

TEST_F(Viewer, AVisiblePanelOnlyTakesTheNewTextAndKeepsItsDeadline)
{
    auto f = ShownForm();
    f->AddThumbnail("first", Picture("a.png", Qt::green));
    f->AddThumbnail("second", Picture("b.png", Qt::blue));
    const std::uint32_t deadline = f->TextHideTick;
    now += 200;
    f->HorzImageListBox1->Item(1)->SetIsSelected(true);
    EXPECT_EQ(f->ImageText->GetText(), QStringLiteral("second"));
    EXPECT_EQ(f->TextHideTick, deadline);
    // Thumbnail 0 takes its description from FirstPicText.
    f->FirstPicText = "renamed";
    f->HorzImageListBox1->Item(0)->SetIsSelected(true);
    EXPECT_EQ(f->ImageText->GetText(), QStringLiteral("renamed"));
}

TEST_F(Viewer, AMissingFileKeepsThePictureAndTheViewerSlidesBack)
{
    auto f = ShownForm();
    f->AddThumbnail("first", Picture("a.png", Qt::green));
    const std::string gone = Picture("b.png", Qt::blue);
    f->AddThumbnail("second", gone);
    std::filesystem::remove(gone);
    f->HorzImageListBox1->Item(1)->SetIsSelected(true);
    EXPECT_EQ(ShownColour(*f), QColor(Qt::green));
    EXPECT_EQ(f->ImageViewer1->x(), 0);
    EXPECT_EQ(f->ImageText->GetText(), QStringLiteral("second"));
}

TEST_F(Viewer, ASelectionDuringTheSlideOutLoadsTheNewerPictureUnderTheFixedDescription)
{
    auto f = ShownForm();
    f->AddThumbnail("zero", Picture("a.png", Qt::green));
    f->AddThumbnail("one", Picture("b.png", Qt::blue));
    f->AddThumbnail("two", Picture("c.png", Qt::yellow));
    QTimer::singleShot(150, [&] { f->HorzImageListBox1->Item(2)->SetIsSelected(true); });
    f->HorzImageListBox1->Item(1)->SetIsSelected(true);
    EXPECT_EQ(ShownColour(*f), QColor(Qt::yellow));
    EXPECT_EQ(f->ImageText->GetText(), QStringLiteral("one"));
    EXPECT_EQ(f->ImageViewer1->x(), 0);
}

TEST_F(Viewer, TheBestFitScalesTheLoadedPictureToTheViewer)
{
    auto f = ShownForm();
    f->AddThumbnail("", Picture("wide.jpg", Qt::green, QSize(2000, 500)));
    EXPECT_DOUBLE_EQ(f->ImageViewer1->Scale(), f->ImageViewer1->width() / 2000.0);
}

// ---- The pointer band ---------------------------------------------------------------

TEST_F(Viewer, ThePointerShowsThePanelOnlyInsideTheBottomBand)
{
    auto f = ShownForm();
    // A viewer of 800 x 600 through the window's own layout.
    f->resize(f->width() + 800 - f->ImageViewer1->width(), f->height() + 600 - f->ImageViewer1->height());
    ASSERT_EQ(f->ImageViewer1->size(), QSize(800, 600));
    const std::pair<QPointF, bool> cases[] = {
        {{400, 520}, false},  {{400, 520.5}, true}, {{400, 599}, true},
        {{100, 560}, false},  {{700, 560}, false},  {{100.5, 560}, true},
        {{699.5, 560}, true}, {{400, 300}, false},
    };
    for (const auto& [position, shows] : cases) {
        SCOPED_TRACE(std::to_string(position.x()) + "," + std::to_string(position.y()));
        f->PanelText->hide();
        f->PanelText->resize(f->PanelText->width(), 0);
        f->ImageText->SetText(QStringLiteral("abc"));
        now += 10;
        QMouseEvent move(QEvent::MouseMove, position, f->ImageViewer1->mapToGlobal(position), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f->ImageViewer1, &move);
        EXPECT_EQ(!f->PanelText->isHidden(), shows);
        if (shows) {
            EXPECT_EQ(f->TextHideTick, now + 1500);
            EXPECT_EQ(f->PanelText->height(), TFormMain::TextPanelHeight);
        }
    }
    // Without a text nothing shows.
    f->PanelText->hide();
    f->ImageText->SetText(QString());
    f->ImageViewer1MouseMove(QPointF(400, 560));
    EXPECT_TRUE(f->PanelText->isHidden());
}

// ---- Clicks and double clicks ------------------------------------------------------

namespace {

void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at = QPoint(50, 50))
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton, QPoint at = QPoint(50, 50))
{
    SendMouse(w, QEvent::MouseButtonPress, button, at);
    SendMouse(w, QEvent::MouseButtonRelease, button, at);
}

// The second half of a double click: press, double click, release.
void SecondClickOfADouble(QWidget* w)
{
    SendMouse(w, QEvent::MouseButtonPress, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonDblClick, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton);
}

class DoubleClickTime {
public:
    explicit DoubleClickTime(int ms) : old_(QApplication::doubleClickInterval())
    {
        QApplication::setDoubleClickInterval(ms);
    }
    ~DoubleClickTime() { QApplication::setDoubleClickInterval(old_); }

private:
    int old_;
};

} // namespace

TEST_F(Viewer, ASingleClickStepsJustAfterTheDoubleClickTimeLessThreeHundred)
{
    DoubleClickTime interval(500);
    auto f = ShownForm();
    Fill(*f, 3, 0);
    for (QWidget* target : {static_cast<QWidget*>(f->ImageViewer1), f->ToolLeft->Content()}) {
        SCOPED_TRACE(target->objectName().toStdString());
        const int before = f->HorzImageListBox1->SelectedIndex();
        QElapsedTimer clock;
        qint64 steppedAfter = -1;
        auto connection = QObject::connect(f->HorzImageListBox1, &vg::HorzImageListBox::Change,
                                           [&] { steppedAfter = clock.elapsed(); });
        clock.start();
        Click(target, Qt::LeftButton, QPoint(5, 150));
        QObject::disconnect(connection);
        EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), before + 1);
        EXPECT_GE(steppedAfter, 200);
        EXPECT_FALSE(f->FullScreen);
    }
}

TEST_F(Viewer, ADoubleClickTogglesFullScreenAndDoesNotStep)
{
    DoubleClickTime interval(500);
    auto f = ShownForm();
    Fill(*f, 3, 0);
    QTimer::singleShot(50, [&] { SecondClickOfADouble(f->ImageViewer1); });
    QSignalSpy changes(f->HorzImageListBox1, &vg::HorzImageListBox::Change);
    Click(f->ImageViewer1);
    EXPECT_TRUE(f->FullScreen);
    EXPECT_EQ(changes.count(), 0);
    // Its second release was no click: nothing steps later either.
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), 0);
}

TEST_F(Viewer, AClickClosesThePopupsAndTheVolumePanelEvenOnAnEmptyStrip)
{
    auto f = ShownForm();
    for (bool onStrip : {false, true}) {
        SCOPED_TRACE(onStrip ? "strip" : "viewer");
        f->MessagePopupSkn->Popup();
        f->PopMsgMenu->Popup();
        f->PanelMusic->show();
        if (onStrip)
            Click(f->HorzImageListBox1, Qt::LeftButton, QPoint(5, 5));
        else
            f->ImageViewer1Click();
        EXPECT_FALSE(f->MessagePopupSkn->IsOpen());
        EXPECT_FALSE(f->PopMsgMenu->IsOpen());
        EXPECT_TRUE(f->PanelMusic->isHidden());
    }
}

TEST_F(Viewer, TheRightButtonOpensAndClosesTheMenu)
{
    auto f = ShownForm();
    EXPECT_EQ(f->vgbtnBtnMenuSave->text(), QStringLiteral("另存为..."));
    EXPECT_EQ(f->vgbtnBtnMenuDesk->text(), QStringLiteral("设为桌面"));
    SendMouse(f->ImageViewer1, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_TRUE(f->PopMsgMenu->IsOpen());
    EXPECT_TRUE(f->vgbtnBtnMenuDesk->isHidden());
    EXPECT_FALSE(f->vgbtnBtnMenuSave->isHidden());
    SendMouse(f->ImageViewer1, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_FALSE(f->PopMsgMenu->IsOpen());
    SendMouse(f->ImageViewer1, QEvent::MouseButtonPress, Qt::MiddleButton);
    EXPECT_FALSE(f->PopMsgMenu->IsOpen());
}

TEST_F(Viewer, TheArrowsShowUnderThePointer)
{
    auto f = ShownForm();
    for (vg::ScrollArrow* arrow : {f->ScrollArrowLeft1, f->ScrollArrowRight1}) {
        EXPECT_EQ(vg::Opacity(arrow), 0);
        QEnterEvent enter(QPointF(5, 5), arrow->mapToGlobal(QPointF(5, 5)), arrow->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(arrow, &enter);
        EXPECT_DOUBLE_EQ(vg::Opacity(arrow), 0.3);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(arrow, &leave);
        EXPECT_EQ(vg::Opacity(arrow), 0);
    }
}

TEST_F(Viewer, TheArrowsStepWithoutWrapOnARealClick)
{
    auto f = ShownForm();
    Fill(*f, 2, 0);
    Click(f->ScrollArrowLeft1, Qt::LeftButton, QPoint(5, 5));
    EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), 0);
    Click(f->ScrollArrowRight1, Qt::LeftButton, QPoint(5, 5));
    EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), 1);
}

// ---- Full screen and keys ------------------------------------------------------------

TEST_F(Viewer, FullScreenHidesTheBarsAndLeavingItGivesTheNormalState)
{
    auto f = ShownForm();
    f->showMaximized();
    f->ImageViewer1DblClick();
    EXPECT_TRUE(f->FullScreen);
    EXPECT_TRUE(f->isMaximized());
    for (QWidget* bar : {static_cast<QWidget*>(f->ToolLeft), static_cast<QWidget*>(f->ToolBottom),
                         static_cast<QWidget*>(f->ToolTop), static_cast<QWidget*>(f->HorzImageListBox1)})
        EXPECT_TRUE(bar->isHidden()) << bar->objectName().toStdString();
    f->ImageViewer1DblClick();
    EXPECT_FALSE(f->FullScreen);
    EXPECT_FALSE(f->isMaximized()); // normal, although it was maximised before
    for (QWidget* bar : {static_cast<QWidget*>(f->ToolLeft), static_cast<QWidget*>(f->ToolBottom),
                         static_cast<QWidget*>(f->ToolTop), static_cast<QWidget*>(f->HorzImageListBox1)})
        EXPECT_FALSE(bar->isHidden()) << bar->objectName().toStdString();
    EXPECT_FALSE(f->Maximized);
    EXPECT_EQ(f->BtnMaxMin->Hint(), QStringLiteral("最大化"));
}

TEST_F(Viewer, EscapeThroughTheWindowLeavesFullScreenOnly)
{
    auto f = ShownForm();
    QTest::keyClick(f->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(f->FullScreen);
    f->ImageViewer1DblClick();
    ASSERT_TRUE(f->FullScreen);
    QTest::keyClick(f->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(f->FullScreen);
    EXPECT_FALSE(f->isMaximized());
    EXPECT_FALSE(f->ToolTop->isHidden());
    EXPECT_FALSE(f->HorzImageListBox1->isHidden());
    f->ImageViewer1DblClick();
    EXPECT_TRUE(f->FullScreen);
}

TEST_F(Viewer, OnePressOfTheSpaceBarIsOneStepAlsoWhenTheTextBoxHasTheFocus)
{
    auto f = ShownForm();
    Fill(*f, 3, 1);
    f->activateWindow();
    QSignalSpy changes(f->HorzImageListBox1, &vg::HorzImageListBox::Change);
    QTest::keyClick(f->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(changes.count(), 0); // not in full screen
    f->TextBox1->clear();
    f->ImageViewer1DblClick();
    // Leaving a title-bar button gives the hidden text box the focus.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f->BtnSkn, &leave);
    ASSERT_EQ(f->focusWidget(), f->TextBox1);
    QTest::keyClick(f->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), 2);
    // On the last thumbnail it wraps.
    QTest::keyClick(f->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), 0);
    EXPECT_TRUE(f->TextBox1->text().isEmpty()); // the presses stopped at the window
}

TEST_F(Viewer, LeavingAnyTitleBarButtonFocusesTheTextBox)
{
    auto f = ShownForm();
    for (vg::Button* button : {f->BtnExit, f->BtnMaxMin, f->BtnAddLocalPic, f->BtnSkn, f->BtnAbout, f->BtnMin}) {
        f->ImageViewer1->setFocusPolicy(Qt::StrongFocus);
        f->ImageViewer1->setFocus();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        EXPECT_EQ(f->focusWidget(), f->TextBox1) << button->objectName().toStdString();
    }
}

// ---- Local pictures --------------------------------------------------------------------

namespace {

void Drop(TFormMain& f, const std::vector<std::string>& files)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file));
    data.setUrls(urls);
    const QPointF at(f.width() / 2.0, f.height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &drop);
}

// Accepts the dialog with the file chosen, or cancels it when `file` is "".
// The choice is made before the dialog runs; the answer comes from inside it.
void AnswerDialog(QFileDialog* dialog, const std::string& file)
{
    if (!file.empty()) dialog->selectFile(QString::fromStdString(file));
    QMetaObject::invokeMethod(dialog, file.empty() ? "reject" : "accept", Qt::QueuedConnection);
}

} // namespace

class LocalPictures : public Viewer {
protected:
    // A folder of every picture type, a text file and a sub-folder.
    void MakeFolder()
    {
        Picture("a.JPG", Qt::red);
        Picture("b.png", Qt::green);
        Picture("c.gif", Qt::blue);
        Picture("d.ico", Qt::yellow);
        Picture("e.tiff", Qt::cyan);
        Picture("f.bmp", Qt::magenta);
        testsupport::WriteFile(pictures / "notes.txt", "text");
        std::filesystem::create_directory(pictures / "sub");
        WritePicture(pictures / "sub/g.png", Qt::gray);
    }

    // A catalogue selection with one thumbnail on show.
    void SelectCatalogue(TFormMain& f)
    {
        testsupport::TempDir* cache = &catalogue;
        WritePicture(*cache / "cat.png", Qt::darkGreen);
        f.CurDbFile = "ndata.sqb";
        f.CurT1 = "风景";
        f.CurT2 = "山";
        f.FirstPicText = "catalogue";
        f.AddThumbnail("catalogue", *cache / "cat.png");
    }

    void ExpectFolderShown(const TFormMain& f)
    {
        vg::HorzImageListBox& box = *f.HorzImageListBox1;
        ASSERT_EQ(box.Count(), 6);
        EXPECT_EQ(box.SelectedIndex(), 0);
        EXPECT_EQ(ShownColour(f), ReadPicture(box.Item(0)->FileName().toStdString()).pixelColor(2, 2));
        EXPECT_EQ(f.ImageViewer1->x(), 0);
        EXPECT_TRUE(f.FirstPicText.empty()); // local pictures carry no description
    }

    testsupport::TempDir catalogue;
};

TEST_F(LocalPictures, DroppingACapitalJpgShowsItsFolderWithoutASlide)
{
    MakeFolder();
    auto f = ShownForm();
    SelectCatalogue(*f);
    const double scale = f->ImageViewer1->Scale();
    QSignalSpy changes(f->HorzImageListBox1, &vg::HorzImageListBox::Change);
    Drop(*f, {pictures / "a.JPG", pictures / "b.png"});
    ExpectFolderShown(*f);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(f->ImageViewer1->Scale(), scale); // no fit
    // The catalogue selection stands.
    EXPECT_EQ(f->CurT1, "风景");
    EXPECT_EQ(f->CurT2, "山");
    EXPECT_EQ(f->CurDbFile, "ndata.sqb");
}

TEST_F(LocalPictures, DropsThatAreNoAcceptedPictureChangeNothing)
{
    MakeFolder();
    auto f = ShownForm();
    SelectCatalogue(*f);
    const std::vector<std::vector<std::string>> drops = {
        {pictures / "e.tiff"}, {pictures / "c.gif"}, {pictures / "d.ico"},
        {pictures / "notes.txt", pictures / "a.JPG"}, {}};
    for (const auto& files : drops) {
        SCOPED_TRACE(files.empty() ? "none" : files.front());
        f->WMDropFiles(files);
        EXPECT_EQ(f->HorzImageListBox1->Count(), 1);
        EXPECT_EQ(ShownColour(*f), QColor(Qt::darkGreen));
    }
}

TEST_F(LocalPictures, TheDialogShowsTheFolderAndForgetsTheSelection)
{
    MakeFolder();
    auto f = ShownForm();
    SelectCatalogue(*f);
    EXPECT_TRUE(f->dlgOpen1->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(f->dlgOpen1->nameFilters(),
              QStringList{QStringLiteral("All (*.jpg *.jpeg *.bmp *.png *.tif *.tiff)")});
    AnswerDialog(f->dlgOpen1, pictures / "e.tiff");
    f->BtnAddLocalPic->click();
    ExpectFolderShown(*f);
    EXPECT_EQ(f->CurT1, "");
    EXPECT_EQ(f->CurT2, "");
    EXPECT_EQ(f->CurT3, "");
    EXPECT_EQ(f->CurCategoryButton, nullptr);
    EXPECT_EQ(f->CurDbFile, "ndata.sqb");
}

TEST_F(LocalPictures, ACancelledDialogChangesNothing)
{
    MakeFolder();
    auto f = ShownForm();
    SelectCatalogue(*f);
    AnswerDialog(f->dlgOpen1, "");
    f->BtnAddLocalPicClick();
    EXPECT_EQ(f->HorzImageListBox1->Count(), 1);
    EXPECT_EQ(f->CurT1, "风景");
}

TEST_F(LocalPictures, AnUnreadableFirstPictureOrNoPictureAtAllKeepsTheShownPicture)
{
    auto f = ShownForm();
    SelectCatalogue(*f);
    testsupport::WriteFile(pictures / "fake.png", "not really a picture");
    AnswerDialog(f->dlgOpen1, pictures / "fake.png");
    f->BtnAddLocalPicClick();
    EXPECT_EQ(f->HorzImageListBox1->Count(), 1); // still a thumbnail, by its name
    EXPECT_EQ(ShownColour(*f), QColor(Qt::darkGreen));

    testsupport::TempDir empty;
    f->WMDropFiles({empty / "gone.jpg"});
    EXPECT_EQ(f->HorzImageListBox1->Count(), 0);
    EXPECT_EQ(ShownColour(*f), QColor(Qt::darkGreen));
}

// ---- Saving and the wallpaper copy -------------------------------------------------------

TEST_F(Viewer, SavingTakesTheFormatFromTheChosenName)
{
    auto f = ShownForm();
    f->AddThumbnail("", Picture("a.png", Qt::green));
    EXPECT_EQ(f->dlgSave1->defaultSuffix(), QStringLiteral("jpg"));
    const std::pair<const char*, const char*> cases[] = {
        {"copy.png", "png"}, {"copy.jpeg", "jpeg"}, {"copy.txt", ""}, {"copy", "jpeg"}};
    for (const auto& [name, format] : cases) {
        SCOPED_TRACE(name);
        f->PopMsgMenu->Popup();
        AnswerDialog(f->dlgSave1, pictures / name);
        f->vgbtnBtnMenuSave->click();
        EXPECT_FALSE(f->PopMsgMenu->IsOpen());
        const std::string written = std::string(name) == "copy" ? pictures / "copy.jpg" : pictures / name;
        if (*format == 0) {
            EXPECT_FALSE(std::filesystem::exists(written));
            continue;
        }
        EXPECT_EQ(guitest::FormatOfContent(written), format);
        EXPECT_EQ(ReadPicture(written).size(), QSize(64, 48));
    }
}

TEST_F(Viewer, AnEmptyViewerOpensNoSaveDialog)
{
    auto f = ShownForm();
    bool dialogOpened = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (f->dlgSave1->isVisible()) {
            dialogOpened = true;
            f->dlgSave1->reject();
        }
    });
    watch.start(5);
    f->vgbtnBtnMenuSaveClick();
    f->vgbtnBtnMenuDeskClick();
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(dialogOpened);
    EXPECT_FALSE(std::filesystem::exists(CacheFolder + "spdesktop.jpg"));
}

TEST_F(Viewer, ASaveThatCannotBeWrittenIsReported)
{
    auto f = ShownForm();
    f->AddThumbnail("", Picture("a.png", Qt::green));
    guitest::MessageBoxAnswerer answerer;
    AnswerDialog(f->dlgSave1, pictures / "no/such/folder/copy.png");
    f->vgbtnBtnMenuSave->click();
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_NE(answerer.LastText().indexOf(QStringLiteral("copy.png")), -1);
}

namespace {

// A desktop with a settings tool of the test's making, which records its
// arguments and answers with `exitCode`.
class FakeDesktop {
public:
    FakeDesktop(const testsupport::TempDir& dir, int exitCode)
        : log_(dir / "gsettings.log"), oldPath_(Env("PATH")), oldDesktop_(Env("XDG_CURRENT_DESKTOP"))
    {
        testsupport::WriteFile(dir / "gsettings", "#!/bin/sh\necho \"$@\" >> '" + log_ + "'\nexit " +
                                                      std::to_string(exitCode) + "\n");
        std::filesystem::permissions(dir / "gsettings", std::filesystem::perms::owner_all);
        ::setenv("PATH", (dir.path() + ":" + oldPath_).c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    }
    ~FakeDesktop()
    {
        ::setenv("PATH", oldPath_.c_str(), 1);
        if (oldDesktop_.empty())
            ::unsetenv("XDG_CURRENT_DESKTOP");
        else
            ::setenv("XDG_CURRENT_DESKTOP", oldDesktop_.c_str(), 1);
    }
    std::string Log() const
    {
        return std::filesystem::exists(log_) ? testsupport::ReadFile(log_) : std::string();
    }

private:
    static std::string Env(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? value : "";
    }

    std::string log_;
    std::string oldPath_;
    std::string oldDesktop_;
};

} // namespace

TEST_F(Viewer, TheWallpaperCopyIsTheCacheFolderJoinedToItsName)
{
    auto f = ShownForm();
    f->AddThumbnail("", Picture("a.png", Qt::green));
    testsupport::TempDir tools;
    FakeDesktop desktop(tools, 0);
    const std::pair<std::string, std::string> cases[] = {
        {pictures / "c/", pictures / "c/spdesktop.jpg"},
        {pictures / "c", pictures / "cspdesktop.jpg"}};
    std::filesystem::create_directory(pictures / "c");
    for (const auto& [cache, copy] : cases) {
        SCOPED_TRACE(cache);
        CacheFolder = cache;
        f->vgbtnBtnMenuDeskClick();
        EXPECT_EQ(guitest::FormatOfContent(copy), "jpeg");
        EXPECT_NE(desktop.Log().find(QUrl::fromLocalFile(QString::fromStdString(copy)).toString().toStdString()),
                  std::string::npos);
    }
}

TEST_F(Viewer, ARefusedWallpaperIsReportedAfterTheCopy)
{
    auto f = ShownForm();
    f->AddThumbnail("", Picture("a.png", Qt::green));
    testsupport::TempDir tools;
    FakeDesktop desktop(tools, 1);
    CacheFolder = pictures.path();
    guitest::MessageBoxAnswerer answerer;
    f->vgbtnBtnMenuDesk->click();
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_TRUE(std::filesystem::exists(pictures / "spdesktop.jpg"));
}
