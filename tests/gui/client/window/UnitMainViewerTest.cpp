// The main window's picture area on the real widgets with real picture
// files: catalogue pictures arriving in the strip, stepping, the selection's
// slides and the description panel with its deadlines.
#include "ViewerFixture.h"

#include "CatalogueBuilder.h"
#include "platform/vg/AniIndicator.h"
#include "platform/vg/Button.h"
#include "platform/vg/FramedVertScrollBox.h"
#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/ImageListItem.h"
#include "platform/vg/ImageViewer.h"
#include "platform/vg/Panel.h"
#include "platform/vg/Text.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>

using guitest::Click;
using Viewer = guitest::ViewerTest;
using guitest::WhenReady;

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
    EXPECT_EQ(ShownColour(*f), QColor(Qt::green));
    EXPECT_EQ(f->ImageText->GetText(), QStringLiteral("first"));
}

TEST_F(Viewer, AddThumbnailOfAFileThatIsNoPictureAddsNothing)
{
    auto f = ShownForm();
    f->AniIndicator1->SetAnimationEnabled(true);
    f->AddThumbnail("script", app / "cache/ndata.sqbpic_new7get.php");
    EXPECT_EQ(f->HorzImageListBox1->Count(), 0);
    EXPECT_FALSE(f->AniIndicator1->AnimationEnabled());
    EXPECT_TRUE(f->PanelText->isHidden());
    // The next picture is shown with its own description.
    f->AddThumbnail("picture", Picture("a.png", Qt::green));
    EXPECT_EQ(f->ImageText->GetText(), QStringLiteral("picture"));
}

TEST_F(Viewer, ANestedAddThumbnailDuringTheSlideDoesNotTakeTheOuterLabel)
{
    auto f = ShownForm();
    const std::string second = Picture("b.png", Qt::blue);
    WhenReady nested([&] { return f->ImageViewer1->x() > 0; }, [&] { f->AddThumbnail("inner", second); });
    f->AddThumbnail("outer", Picture("a.png", Qt::green));
    ASSERT_TRUE(nested.Done());
    ASSERT_EQ(f->HorzImageListBox1->Count(), 2);
    EXPECT_EQ(f->HorzImageListBox1->Item(0)->GetText(), QStringLiteral("outer"));
    EXPECT_EQ(f->HorzImageListBox1->Item(1)->GetText(), QStringLiteral("inner"));
}

TEST_F(Viewer, AStripClearedDuringTheSlideLeavesTheOuterAddNothingToLabel)
{
    auto f = ShownForm();
    WhenReady clear([&] { return f->ImageViewer1->x() > 0; }, [&] { f->HorzImageListBox1->Clear(); });
    f->AddThumbnail("outer", Picture("a.png", Qt::green));
    ASSERT_TRUE(clear.Done());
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
    WhenReady look([&] { return f->ImageViewer1->x() > 0; }, [&] {
        hiddenDuringSlide = f->PanelText->isHidden() && f->ImageText->isHidden() &&
                            f->ImageText->GetText().isEmpty();
    });
    f->HorzImageListBox1->Item(1)->SetIsSelected(true);
    ASSERT_TRUE(look.Done());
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
    // Thumbnail 0 is described by its own text, not by the start-up picture's.
    f->FirstPicText = "start-up";
    f->HorzImageListBox1->Item(0)->SetIsSelected(true);
    EXPECT_EQ(f->ImageText->GetText(), QStringLiteral("first"));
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

// ---- The picture and its description stay together ---------------------------------

TEST_F(Viewer, ClearingTheStripAndTheViewerTakesTheDescriptionAlong)
{
    auto f = ShownForm();
    f->AddThumbnail("abc", Picture("a.png", Qt::green));
    ASSERT_FALSE(f->PanelText->isHidden());
    f->ClearPictures();
    EXPECT_EQ(f->HorzImageListBox1->Count(), 0);
    EXPECT_TRUE(f->ImageViewer1->IsEmpty());
    EXPECT_TRUE(f->PanelText->isHidden());
    EXPECT_TRUE(f->ImageText->GetText().isEmpty());
}

namespace {

enum class Moment { SlideOut, SlideIn };
enum class StripChange { AnotherSelection, ClearedAndFilled, Cleared };

struct PairCase {
    Moment moment;
    StripChange change;
    QColor shown;     // the picture the viewer ends with; invalid for none
    const char* text; // the description shown with it
};

std::string Describe(const PairCase& c)
{
    const char* changes[] = {"AnotherSelection", "ClearedAndFilled", "Cleared"};
    return std::string(c.moment == Moment::SlideOut ? "SlideOut" : "SlideIn") +
           changes[static_cast<int>(c.change)];
}

void PrintTo(const PairCase& c, std::ostream* os)
{
    *os << Describe(c);
}

class PictureAndDescription : public Viewer, public ::testing::WithParamInterface<PairCase> {};

} // namespace

// Thumbnail 1 is selected, and while the viewer slides out (still holding
// thumbnail 0's picture) or back in (holding thumbnail 1's), the strip
// changes: another thumbnail is selected, the strip is cleared and a new
// category's first picture arrives, or the strip is only cleared. Whatever
// runs nested in the slide, the viewer ends with one picture and that
// picture's own description, or with neither.
TEST_P(PictureAndDescription, EndTogetherWhateverTheStripDoesDuringTheSlide)
{
    const PairCase c = GetParam();
    SCOPED_TRACE(Describe(c));
    auto f = ShownForm();
    f->AddThumbnail("zero", Picture("a.png", Qt::green));
    f->AddThumbnail("one", Picture("b.png", Qt::blue));
    f->AddThumbnail("two", Picture("c.png", Qt::yellow));
    const std::string arriving = Picture("d.png", Qt::cyan);
    const QColor during = c.moment == Moment::SlideOut ? QColor(Qt::green) : QColor(Qt::blue);
    WhenReady change([&] { return f->ImageViewer1->x() > 0 && ShownColour(*f) == during; }, [&] {
        switch (c.change) {
        case StripChange::AnotherSelection: f->HorzImageListBox1->Item(2)->SetIsSelected(true); break;
        case StripChange::ClearedAndFilled:
            f->ClearPictures();
            f->AddThumbnail("new", arriving);
            break;
        case StripChange::Cleared: f->ClearPictures(); break;
        }
    });
    f->HorzImageListBox1->Item(1)->SetIsSelected(true);
    ASSERT_TRUE(change.Done());
    EXPECT_EQ(ShownColour(*f), c.shown);
    EXPECT_EQ(f->ImageText->GetText().toStdString(), c.text);
    EXPECT_EQ(f->PanelText->isHidden(), std::string(c.text).empty());
    EXPECT_EQ(f->ImageViewer1->x(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureAndDescription,
    ::testing::Values(PairCase{Moment::SlideOut, StripChange::AnotherSelection, Qt::yellow, "two"},
                      PairCase{Moment::SlideOut, StripChange::ClearedAndFilled, Qt::cyan, "new"},
                      PairCase{Moment::SlideOut, StripChange::Cleared, QColor(), ""},
                      PairCase{Moment::SlideIn, StripChange::AnotherSelection, Qt::yellow, "two"},
                      PairCase{Moment::SlideIn, StripChange::ClearedAndFilled, Qt::cyan, "new"},
                      PairCase{Moment::SlideIn, StripChange::Cleared, QColor(), ""}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return Describe(info.param); });

// ---- The description after the timer rolled it up ------------------------------------

// The timer leaves a rolled-up panel at no height. A picture added to the
// strip brings the description of the picture on show back as it stands:
// at the panel's full height, or nobody would see it.
TEST_F(Viewer, AnAddedPictureBringsARolledUpDescriptionBackAtItsFullHeight)
{
    auto f = ShownForm();
    f->tmr1->stop();
    f->AddThumbnail("zero", Picture("a.png", Qt::green));
    now = f->TextHideTick + 1;
    f->tmr1Timer();
    ASSERT_TRUE(f->PanelText->isHidden());
    ASSERT_EQ(f->PanelText->height(), 0);
    f->AddThumbnail("second", Picture("b.png", Qt::blue));
    EXPECT_FALSE(f->PanelText->isHidden());
    EXPECT_FALSE(f->ImageText->isHidden());
    EXPECT_EQ(f->PanelText->height(), TFormMain::TextPanelHeight);
    EXPECT_EQ(f->ImageText->GetText(), QStringLiteral("zero"));
    EXPECT_EQ(f->TextHideTick, now + 6000);
}

namespace {

struct RollUpCase {
    StripChange change; // what happens while the panel rolls up
    QColor shown;
    const char* text; // the description on show afterwards; "" for none
};

std::string Describe(const RollUpCase& c)
{
    const char* changes[] = {"AnotherSelection", "ClearedAndFilled", "Cleared"};
    return changes[static_cast<int>(c.change)];
}

void PrintTo(const RollUpCase& c, std::ostream* os)
{
    *os << Describe(c);
}

class ShownDuringTheRollUp : public Viewer, public ::testing::WithParamInterface<RollUpCase> {};

} // namespace

// A picture that comes into the viewer while the timer rolls the panel up
// keeps its own description on show, at full height, for its own time; a
// viewer emptied meanwhile shows none.
TEST_P(ShownDuringTheRollUp, KeepsItsOwnDescription)
{
    const RollUpCase c = GetParam();
    auto f = ShownForm();
    f->tmr1->stop();
    f->AddThumbnail("zero", Picture("a.png", Qt::green));
    f->AddThumbnail("two", Picture("b.png", Qt::yellow));
    const std::string arriving = Picture("c.png", Qt::cyan);
    guitest::WhenReady change(
        [&] { return !f->PanelText->isHidden() && f->PanelText->height() < TFormMain::TextPanelHeight; }, [&] {
            switch (c.change) {
            case StripChange::AnotherSelection: f->HorzImageListBox1->Item(1)->SetIsSelected(true); break;
            case StripChange::ClearedAndFilled:
                f->ClearPictures();
                f->AddThumbnail("new", arriving);
                break;
            case StripChange::Cleared: f->ClearPictures(); break;
            }
        });
    now = f->TextHideTick + 1;
    f->tmr1Timer();
    ASSERT_TRUE(change.Done());
    EXPECT_EQ(ShownColour(*f), c.shown);
    EXPECT_EQ(f->ImageText->GetText().toStdString(), c.text);
    if (std::string(c.text).empty()) {
        EXPECT_TRUE(f->PanelText->isHidden());
        return;
    }
    EXPECT_FALSE(f->PanelText->isHidden());
    EXPECT_FALSE(f->ImageText->isHidden());
    EXPECT_EQ(f->PanelText->height(), TFormMain::TextPanelHeight);
    EXPECT_EQ(f->TextHideTick, now + 500 * static_cast<std::uint32_t>(f->ImageText->GetText().size()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShownDuringTheRollUp,
    ::testing::Values(RollUpCase{StripChange::AnotherSelection, Qt::yellow, "two"},
                      RollUpCase{StripChange::ClearedAndFilled, Qt::cyan, "new"},
                      RollUpCase{StripChange::Cleared, QColor(), ""}),
    [](const ::testing::TestParamInfo<RollUpCase>& info) { return Describe(info.param); });

// ---- The start-up picture and a cleared viewer ---------------------------------------

namespace {

enum class Clearing { FirstCategoryClick, SchedulersClear };

struct StartUpCase {
    Moment moment;
    Clearing clearing;
};

std::string Describe(const StartUpCase& c)
{
    return std::string(c.moment == Moment::SlideOut ? "SlideOut" : "SlideIn") +
           (c.clearing == Clearing::FirstCategoryClick ? "FirstCategoryClick" : "SchedulersClear");
}

void PrintTo(const StartUpCase& c, std::ostream* os)
{
    *os << Describe(c);
}

class StartUpPictureCleared : public Viewer, public ::testing::WithParamInterface<StartUpCase> {};

} // namespace

// While the start-up picture slides out (the viewer still empty) or back in
// (holding it), the viewer is emptied: by the run's first category click, or
// by the scheduler for a new category. The viewer ends empty, without the
// start-up picture's description.
TEST_P(StartUpPictureCleared, LeavesNeitherThePictureNorItsDescription)
{
    const StartUpCase c = GetParam();
    SCOPED_TRACE(Describe(c));
    guitest::WritePicture(app / "first.png", Qt::red);
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n[FIRST_PIC]\nFILE=first.png\ntext=欢迎光临\n");
    testsupport::BuildCatalogue(app / "ndata.sqb", {testsupport::CategoryRow(1, "动物", "鸟")});
    auto f = MakeForm();
    ASSERT_TRUE(f->BuildCategoryTree(app / "ndata.sqb", true));
    const auto buttons = f->ToolLeft->Content()->findChildren<vg::Button*>();
    ASSERT_EQ(buttons.size(), 1);
    const bool slidingIn = c.moment == Moment::SlideIn;
    guitest::WhenReady clear([&] { return f->ImageViewer1->x() > 0 && f->ImageViewer1->IsEmpty() != slidingIn; },
                             [&] {
                                 if (c.clearing == Clearing::FirstCategoryClick)
                                     QTest::mouseClick(buttons.front(), Qt::LeftButton);
                                 else
                                     f->ClearPictures();
                             });
    f->show();
    // The update check starts once the start-up picture's show has ended.
    ASSERT_TRUE(guitest::RunLoopUntil([&] { return updateChecksStarted == 1; }));
    ASSERT_TRUE(clear.Done());
    EXPECT_TRUE(f->ImageViewer1->IsEmpty());
    EXPECT_EQ(f->ImageViewer1->x(), 0);
    EXPECT_TRUE(f->PanelText->isHidden());
    EXPECT_TRUE(f->ImageText->GetText().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, StartUpPictureCleared,
                         ::testing::Values(StartUpCase{Moment::SlideOut, Clearing::FirstCategoryClick},
                                           StartUpCase{Moment::SlideIn, Clearing::FirstCategoryClick},
                                           StartUpCase{Moment::SlideOut, Clearing::SchedulersClear},
                                           StartUpCase{Moment::SlideIn, Clearing::SchedulersClear}),
                         [](const ::testing::TestParamInfo<StartUpCase>& info) { return Describe(info.param); });

TEST_F(Viewer, TheBestFitScalesTheLoadedPictureToTheViewer)
{
    auto f = ShownForm();
    f->AddThumbnail("", Picture("wide.jpg", Qt::green, QSize(2000, 500)));
    EXPECT_DOUBLE_EQ(f->ImageViewer1->Scale(), f->ImageViewer1->width() / 2000.0);
}

TEST_F(Viewer, TheShownPictureStaysFittedWhateverTheViewersSize)
{
    auto f = ShownForm();
    vg::ImageViewer& viewer = *f->ImageViewer1;
    const auto expectFitted = [&](const char* when) {
        SCOPED_TRACE(when);
        const QRectF drawn = viewer.PictureRect();
        const QRectF inside = QRectF(viewer.rect()).adjusted(-0.5, -0.5, 0.5, 0.5);
        EXPECT_TRUE(inside.contains(drawn)) << drawn.width() << "x" << drawn.height();
        // Whole and as large as it fits: one side spans the viewer.
        EXPECT_TRUE(std::abs(drawn.width() - viewer.width()) < 1 || std::abs(drawn.height() - viewer.height()) < 1);
        EXPECT_NEAR(drawn.center().x(), viewer.width() / 2.0, 0.5);
        EXPECT_NEAR(drawn.center().y(), viewer.height() / 2.0, 0.5);
    };
    f->AddThumbnail("", Picture("wide.jpg", Qt::green, QSize(1600, 900)));
    f->AddThumbnail("", Picture("tall.png", Qt::blue, QSize(600, 1200)));
    expectFitted("shown");
    const QSize normal = f->size();
    const std::pair<const char*, QSize> sizes[] = {
        {"grown", normal + QSize(500, 300)}, {"shrunk", normal - QSize(400, 200)}, {"back", normal}};
    for (const auto& [when, size] : sizes) {
        f->resize(size);
        expectFitted(when);
    }
    f->showMaximized();
    expectFitted("maximised");
    f->ImageViewer1DblClick(); // full screen: the bars go, the viewer grows
    expectFitted("full screen");
    f->ImageViewer1DblClick();
    expectFitted("left full screen");
    f->ScrollArrowRight1Click(); // a picture loaded afterwards fits too
    EXPECT_EQ(ShownColour(*f), QColor(Qt::blue));
    expectFitted("next picture");
    f->resize(normal + QSize(200, 0));
    expectFitted("next picture resized");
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
