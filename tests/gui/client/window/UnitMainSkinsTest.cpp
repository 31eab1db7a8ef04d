// The skin chooser and the about box on the real widgets.
#include "FormFixture.h"

#include "platform/vg/Button.h"
#include "platform/vg/HudWindow.h"
#include "platform/vg/Image.h"
#include "platform/vg/ListBox.h"
#include "platform/vg/ListBoxItem.h"
#include "platform/vg/MessagePopup.h"
#include "platform/vg/Path.h"
#include "platform/vg/Rectangle.h"
#include "platform/vg/Scene.h"
#include "platform/vg/SizeGrip.h"
#include "platform/vg/Text.h"
#include "platform/vg/TextBox.h"
#include "platform/vg/Visual.h"
#include "window/UnitAbout.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <filesystem>
#include <set>
#include <tuple>

using guitest::FormTest;
using guitest::RunLoopUntil;

namespace {

// Stores the program folder as PIC so the start makes no cache folder, then shows the form so
// clicks and keys reach real widgets.
class Skins : public FormTest {
protected:
    Skins()
    {
        WriteSettings("[PATH]\nPIC=" + app.path() + "\n");
        form = MakeForm();
        form->show();
    }

    // Swatch numbers run from 1, like skin numbers; ListBoxSkn items run from 0.
    vg::ListBoxItem* Swatch(int number) const { return form->ListBoxSkn->Item(number - 1); }
    std::string ImageTextColour() const
    {
        return vg::ColorText(form->ImageText->FillColor()).toStdString();
    }

    // Owned by the fixture and destroyed with it after each test.
    std::unique_ptr<TFormMain> form;
};

} // namespace

// Checks each swatch's SkinInfo tag, the two ends of its gradient and its square's place.
TEST_F(Skins, TheFourSwatchesCarryTheirSkinAndColours)
{
    ASSERT_EQ(form->ListBoxSkn->Count(), 4);
    // One pair of gradient ends for each of swatches 1 to 4, in that order.
    const char* gradients[][2] = {{"#FF000000", "#FF978F8F"},
                                  {"#FF183D15", "#FF06D511"},
                                  {"#FFF0ECEC", "#FFFFFFFF"},
                                  {"#FF036AF3", "#FFE5EBF7"}};
    const char* textColours[] = {"#FFF5E3E8", "#FFF7E93A", "#FF15047B", "#FF430214"};
    for (int i = 1; i <= 4; ++i) {
        const SkinInfo info = Swatch(i)->Tag.value<SkinInfo>();
        EXPECT_EQ(info.SkinNumber, i);
        EXPECT_EQ(info.TextColour, textColours[i - 1]);
        auto* rectangle = Swatch(i)->findChild<vg::Rectangle*>();
        ASSERT_NE(rectangle, nullptr);
        EXPECT_EQ(vg::ColorText(rectangle->Fill().first), QString::fromLatin1(gradients[i - 1][0]));
        EXPECT_EQ(vg::ColorText(rectangle->Fill().second), QString::fromLatin1(gradients[i - 1][1]));
        // A 50 x 50 square with a 5 margin inside each 60 x 60 item. It ignores the mouse so that
        // clicks select the item beneath.
        EXPECT_EQ(rectangle->geometry(), QRect(5, 5, 50, 50));
        EXPECT_TRUE(rectangle->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    // Three columns of 60 x 60 inside a padding of 20.
    EXPECT_EQ(form->ListBoxSkn->geometry(), QRect(20, 20, 202, 141));
    // Three swatches per row put swatch 4, index 3, at row 3 / 3 = 1 and column 3 % 3 = 0, which
    // is (0, 60).
    EXPECT_EQ(Swatch(4)->geometry(), QRect(0, 60, 60, 60));
}

TEST_F(Skins, ClickingASwatchRestylesStoresAndLeavesThePopupOpen)
{
    // Opens the popup by the handler directly, not by a click on the star.
    form->BtnSknClick();
    ASSERT_TRUE(form->MessagePopupSkn->IsOpen());
    // The order jumps between skins and ends with 1 twice, so choosing the skin already in use
    // must still restyle, store and select.
    for (int i : {4, 2, 3, 1, 1}) {
        QTest::mouseClick(Swatch(i), Qt::LeftButton);
        EXPECT_EQ(form->vgscnMain->Style(), form->StyleSetOfSkin(i));
        // The scene's style sheet is the set's whole sheet, not only its style pointer.
        EXPECT_EQ(form->vgscnMain->styleSheet(), form->StyleSetOfSkin(i)->Sheet());
        EXPECT_EQ(ImageTextColour(), Swatch(i)->Tag.value<SkinInfo>().TextColour);
        // Every click writes the number into the settings at once, without waiting for quit.
        EXPECT_EQ(Setting("SKN", "n"), std::to_string(i));
        EXPECT_EQ(form->ListBoxSkn->Selected(), Swatch(i));
        EXPECT_TRUE(form->MessagePopupSkn->IsOpen());
        // The popups keep the look of set 2 under every skin.
        EXPECT_EQ(form->MessagePopupSkn->Style(), &form->vgrsrcs2);
        EXPECT_EQ(form->MessagePopup1->Style(), &form->vgrsrcs2);
    }
}

TEST_F(Skins, ASkinThatCannotBeStoredStaysAppliedForTheRun)
{
    // Putting a folder where the settings file was makes the store fail.
    std::filesystem::remove(SettingsPath());
    std::filesystem::create_directory(SettingsPath());
    QTest::mouseClick(Swatch(3), Qt::LeftButton);
    // The click still applies set 3 and swatch 3's text colour for the rest of the run.
    EXPECT_EQ(form->vgscnMain->Style(), &form->vgrsrcs3);
    EXPECT_EQ(vg::ColorText(form->ImageText->FillColor()), QStringLiteral("#FF15047B"));
}

TEST_F(Skins, StarEscapeAndCloseButtonToggleThePopup)
{
    // A real click on the star opens the popup, and a second one closes it.
    QTest::mouseClick(form->BtnSkn, Qt::LeftButton);
    EXPECT_TRUE(form->MessagePopupSkn->IsOpen());
    // Focus moves to the list when the popup opens, which is why Escape typed into the list closes
    // it.
    EXPECT_EQ(form->focusWidget(), form->ListBoxSkn); // Escape reaches the list
    QTest::mouseClick(form->BtnSkn, Qt::LeftButton);
    EXPECT_FALSE(form->MessagePopupSkn->IsOpen());

    form->BtnSknClick();
    // Other keys leave the popup open.
    QTest::keyClick(form->ListBoxSkn, Qt::Key_A);
    EXPECT_TRUE(form->MessagePopupSkn->IsOpen());
    QTest::keyClick(form->ListBoxSkn, Qt::Key_Escape);
    EXPECT_FALSE(form->MessagePopupSkn->IsOpen());

    form->BtnSknClick();
    // Escape on the popup itself also closes it.
    QTest::keyClick(form->MessagePopupSkn, Qt::Key_Escape);
    EXPECT_FALSE(form->MessagePopupSkn->IsOpen());

    form->BtnSknClick();
    // The popup's own close button is the fourth way out.
    QTest::mouseClick(form->BtnClosePop, Qt::LeftButton);
    EXPECT_FALSE(form->MessagePopupSkn->IsOpen());
}

TEST_F(Skins, TheOpenPopupLeavesTheStarButtonReachable)
{
    // The pointer is placed on the star first because the popup's position is taken from the
    // pointer.
    const QPoint star = form->BtnSkn->mapToGlobal(form->BtnSkn->rect().center());
    QCursor::setPos(star);
    form->BtnSknClick();
    const QRect popup(form->MessagePopupSkn->mapToGlobal(QPoint(0, 0)), form->MessagePopupSkn->size());
    EXPECT_FALSE(popup.contains(star));
    // Near the right edge it opens to the pointer's left, 100 away from it.
    EXPECT_EQ(popup.right() + 1, star.x() - 100);
    EXPECT_EQ(popup.top(), star.y());
    // The whole popup stays inside the main window.
    EXPECT_TRUE(QRect(form->mapToGlobal(QPoint(0, 0)), form->size()).contains(popup));
}

TEST_F(Skins, EveryStyleSetIsACompleteLookOfItsOwn)
{
    std::set<QString> sheets;
    // Skins 1 to 4 each yield a sheet holding all the shared looks listed below.
    for (int i = 1; i <= 4; ++i) {
        const QString& sheet = form->StyleSetOfSkin(i)->Sheet();
        sheets.insert(sheet);
        for (const char* look : {"ToolTopStyle1", "framedscrollboxstyle", "ListBoxStyle",
                                 "vg--Button", "vg--Panel", "vg--Expander", "vg--ListBox",
                                 "vg--ListBoxItem"})
            EXPECT_TRUE(sheet.contains(QLatin1String(look))) << i << " " << look;
        // The title-bar buttons' own looks come with sets 1 and 3 only.
        EXPECT_EQ(sheet.contains(QLatin1String("BtnSknStyle1")), i == 1 || i == 3) << i;
        // Only set 3 carries its own client-panel look.
        EXPECT_EQ(sheet.contains(QLatin1String("PanelClientStyle1")), i == 3) << i;
        EXPECT_FALSE(sheet.contains(QLatin1String("BtnMinStyle1"))) << i;
        EXPECT_FALSE(sheet.contains(QLatin1String("MessagePopupSknStyle1"))) << i;
    }
    // Four different sheets, so no two skins share one.
    EXPECT_EQ(sheets.size(), 4u);
    // Numbers outside 1 to 4 yield no set at all.
    EXPECT_EQ(form->StyleSetOfSkin(0), nullptr);
    EXPECT_EQ(form->StyleSetOfSkin(5), nullptr);
}

TEST_F(Skins, SetsOneTwoAndFourDrawTheWindowFrameAndSetThreeLeavesItsOwn)
{
    for (int i = 1; i <= 4; ++i) {
        // Only the style is switched here; the settings are not touched.
        form->vgscnMain->SetStyle(form->StyleSetOfSkin(i));
        // WindowMain takes style-sheet drawing under every set except 3.
        EXPECT_EQ(form->WindowMain->testAttribute(Qt::WA_StyleSheetTarget), i != 3) << i;
    }
}

// ---- The controls on screen under every skin ----------------------------------

namespace {

// The window's size in a test: the size it starts at on a 1280 x 800 screen,
// or the smallest it lets itself be made.
enum class WindowSize { Start, Smallest };

// Lets gtest print the parameter in failure messages as words instead of the enum's raw bytes.
void PrintTo(WindowSize size, std::ostream* out)
{
    *out << (size == WindowSize::Start ? "start size" : "smallest size");
}

class SkinOnScreen : public FormTest,
                     public ::testing::WithParamInterface<std::tuple<int, WindowSize>> {};

// The widget's rectangle in form coordinates, for any depth of nesting.
QRect InForm(const QWidget* w, const QWidget* form)
{
    return QRect(w->mapTo(form, QPoint(0, 0)), w->size());
}

// Whether `control` adds to the window's picture: the window drawn with and
// without it differs inside the control's rectangle. A control covered by
// another, or outside the window, adds nothing.
bool DrawsOnScreen(QWidget* form, QWidget* control)
{
    // Grabs the form with the control and again with it hidden, then restores it. Only the pixels
    // inside the control's rectangle are compared.
    const QRect area = InForm(control, form);
    const QImage with = form->grab().toImage();
    control->hide();
    const QImage without = form->grab().toImage();
    control->show();
    return with.copy(area) != without.copy(area);
}

} // namespace

TEST_P(SkinOnScreen, EveryControlOfTheBarsIsInsideTheWindowAndSeen)
{
    const auto [skin, size] = GetParam();
    // Stores the skin and an 880 x 600 size so each instance starts under its own skin at a known
    // size.
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n[SKN]\nn=" + std::to_string(skin) +
                  "\n[WIN]\nwidth=880\nheight=600\n");
    auto form = MakeForm();
    form->show();
    ASSERT_EQ(form->vgscnMain->Style(), form->StyleSetOfSkin(skin));
    // The smallest case shrinks to minimumSize, where the bars are most crowded.
    if (size == WindowSize::Smallest) form->resize(form->minimumSize());
    ASSERT_EQ(form->size(), size == WindowSize::Start ? QSize(880, 600) : form->minimumSize());
    // Gives StatusText and the music image something to draw, or an empty control would add no
    // pixels and fail DrawsOnScreen.
    form->StatusText->SetText(QStringLiteral("新版本已下载"));
    form->ShowMusic(true, app / "song.mp3");

    for (QWidget* control : std::initializer_list<QWidget*>{
             form->StatusText, form->ImageMusic, form->SizeGrip1, form->MyLogo, form->BtnAbout,
             form->BtnSkn, form->BtnAddLocalPic, form->BtnMin, form->BtnMaxMin, form->BtnExit}) {
        SCOPED_TRACE(control->objectName().toStdString());
        // Visible to the form, whole within its rectangle, and changing its picture, so no control
        // is hidden, cut off or covered.
        EXPECT_TRUE(control->isVisibleTo(form.get()));
        EXPECT_TRUE(form->rect().contains(InForm(control, form.get())));
        EXPECT_TRUE(DrawsOnScreen(form.get(), control));
    }
}

// Four skins times two sizes gives eight instances, named like "Skin3AtTheSmallestSize".
INSTANTIATE_TEST_SUITE_P(Skins, SkinOnScreen,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4),
                                            ::testing::Values(WindowSize::Start, WindowSize::Smallest)),
                         [](const auto& info) {
                             return "Skin" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == WindowSize::Start ? "AtTheStartSize"
                                                                                   : "AtTheSmallestSize");
                         });

// ---- About box -----------------------------------------------------------------

TEST_F(Skins, AboutBoxIsModalAndEscapeClosesIt)
{
    // Built on the stack with the form as parent. FormAbout points at it only until the end of the
    // test, so the pointer does not outlive the box.
    TFormAbout about(form.get());
    FormAbout = &about;
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(about.size(), QSize(436, 189));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于"));
    EXPECT_EQ(about.HudWindow1->GetText(), QStringLiteral("关于Qorim"));
    EXPECT_EQ(about.Text3->GetText(), QStringLiteral("版本号：1.0.0.5"));
    EXPECT_EQ(about.Text1->GetText(), QStringLiteral("信息反馈："));
    EXPECT_TRUE(about.TextBox1->isReadOnly());
    // No style set is given to the about box's scene.
    EXPECT_EQ(about.vgScene1->Style(), nullptr); // the pack's default look

    bool wasModal = false;
    QPoint centre;
    // The click below blocks in the box's modal loop. This timer runs inside that loop, records
    // whether the box is the modal widget and where its centre lies, and checks that A leaves it
    // open before Escape closes it.
    QTimer::singleShot(50, [&] {
        wasModal = QApplication::activeModalWidget() == &about;
        centre = about.geometry().center();
        QTest::keyClick(&about, Qt::Key_A);
        if (about.isVisible()) QTest::keyClick(&about, Qt::Key_Escape);
    });
    QTimer guard;
    // If the keys fail to close the box, the guard rejects it after 5 s so the click returns.
    QObject::connect(&guard, &QTimer::timeout, &about, &QDialog::reject); // never hang
    guard.start(5000);
    QTest::mouseClick(form->BtnAbout, Qt::LeftButton);
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(about.isVisible());
    // The box opens centred on the main window's frame, within 2 pixels in total across both axes.
    EXPECT_LE((centre - form->frameGeometry().center()).manhattanLength(), 2);
    FormAbout = nullptr;
}
