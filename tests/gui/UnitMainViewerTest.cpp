// The main window's picture area on the real widgets with real picture
// files: catalogue pictures arriving in the strip, the slides and the
// description panel, stepping, clicks, full screen, keys, local pictures,
// saving and the wallpaper copy.
#include "FormFixture.h"
#include "PictureFiles.h"

#include "ThreadBase.h"
#include "platform/vg/AniIndicator.h"
#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/ImageListItem.h"
#include "platform/vg/ImageViewer.h"
#include "platform/vg/Panel.h"
#include "platform/vg/Text.h"

#include <QTimer>

using guitest::FormTest;
using guitest::RunLoopUntil;
using guitest::WritePicture;

namespace {

// Fixture for the tests below: a window made through FormTest, and a temporary folder for the
// picture files each test writes.
class Viewer : public FormTest {
protected:
    // The window is shown and returned at once, without running the event loop, so each test acts
    // on it before its first idle.
    std::unique_ptr<TFormMain> ShownForm()
    {
        auto f = MakeForm();
        f->show();
        return f;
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
        // A window holding no picture gives an invalid QColor, which matches no real colour in the
        // expectations; the sample is pixel (2, 2), near the top left.
        return bitmap.isNull() ? QColor() : bitmap.pixelColor(2, 2);
    }

    testsupport::TempDir pictures;
};

} // namespace

// ---- AddThumbnail -------------------------------------------------------------

TEST_F(Viewer, AddThumbnailIntoAnEmptyStripShowsThePictureBeforeItReturns)
{
    auto f = ShownForm();
    // The indicator is shown and animating first, so the test can see that adding the first
    // picture stops and hides it.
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
    // The viewer is expected back at x 0: the slide of the first picture has ended by the time
    // AddThumbnail returns.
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
    // A path that is no picture file: the label still becomes FirstPicText, yet no thumbnail is
    // added, the indicator stops and the text panel stays hidden.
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
    // Fires 100 ms in, while the outer AddThumbnail is still in its slide, so the inner call runs
    // nested from the event loop that the outer call spins.
    QTimer::singleShot(100, [&] {
        f->AddThumbnail("inner", second);
        nestedRan = true;
    });
    f->AddThumbnail("outer", Picture("a.png", Qt::green));
    ASSERT_TRUE(nestedRan);
    // Each call must label the item it added itself: the outer label goes on item 0 even though
    // the nested call added item 1 before the outer one finished.
    ASSERT_EQ(f->HorzImageListBox1->Count(), 2);
    EXPECT_EQ(f->HorzImageListBox1->Item(0)->GetText(), QStringLiteral("outer"));
    EXPECT_EQ(f->HorzImageListBox1->Item(1)->GetText(), QStringLiteral("inner"));
}

TEST_F(Viewer, AStripClearedDuringTheSlideLeavesTheOuterAddNothingToLabel)
{
    auto f = ShownForm();
    // Clearing the strip in mid-slide leaves the outer call without its item; it is expected
    // neither to label another item nor to add one back.
    QTimer::singleShot(100, [&] { f->HorzImageListBox1->Clear(); });
    f->AddThumbnail("outer", Picture("a.png", Qt::green));
    EXPECT_EQ(f->HorzImageListBox1->Count(), 0);
}
