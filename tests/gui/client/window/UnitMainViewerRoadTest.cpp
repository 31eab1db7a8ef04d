// The picture area on the road of a picture: category clicks on the real
// window, the real scheduler and picture workers against nginx, and the
// description panel's deadline through the window's own timer.
#include "PictureRoadFixture.h"

#include "PictureFiles.h"
#include "ViewerFixture.h"

#include "platform/UiThread.h"
#include "platform/vg/Button.h"
#include "platform/vg/FramedVertScrollBox.h"
#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/ImageListItem.h"
#include "platform/vg/ImageViewer.h"
#include "platform/vg/Panel.h"
#include "platform/vg/Text.h"

#include <QTest>

using guitest::RunLoopUntil;
using testsupport::BuildCatalogue;
using testsupport::CatalogueRow;

namespace {

class ViewerRoad : public guitest::PictureRoadTest {
protected:
    // The viewer holds the picture of `file`.
    bool Shows(const std::string& file) const
    {
        const QImage& shown = form->ImageViewer1->Bitmap();
        const QImage picture = guitest::ReadPicture(file);
        return !shown.isNull() && !picture.isNull() && picture.pixelColor(2, 2) == shown.pixelColor(2, 2);
    }
};

} // namespace

// As a user meets it: 鸟's description shows with its picture and rolls up
// by itself once its deadline has passed. Then 夜景, whose pictures are not
// in the cache yet: its first download goes into the empty strip and slides
// in, and the other downloads arrive while it slides. The picture on show
// then has its description in the panel at the panel's full height, and that
// rolls up after its own deadline.
TEST_F(ViewerRoad, ADescriptionThatRolledUpComesBackWithTheNextCategorysDownloads)
{
    const std::string bird = Cached("b1.jpg", 1);
    std::vector<CatalogueRow> rows = {PictureRow(1, "动物", "鸟", "", bird)};
    for (int id = 2; id <= 4; ++id)
        rows.push_back(PictureRow(id, "城市", "夜景", Serve("pics/n" + std::to_string(id) + ".jpg", Jpeg(id))));
    BuildCatalogue(ndata, rows);

    OpenWindow();
    ASSERT_TRUE(form->BuildCategoryTree(ndata, true));
    vg::Button* birds = CategoryButton("鸟");
    vg::Button* night = CategoryButton("夜景");
    ASSERT_TRUE(birds && night);
    QTest::mouseClick(birds, Qt::LeftButton);
    ASSERT_TRUE(RunLoopUntil([&] { return form->HorzImageListBox1->Count() == 1; }));
    ASSERT_TRUE(WaitUntilQuiet());
    ASSERT_TRUE(Shows(bird));
    ASSERT_EQ(form->ImageText->GetText().toStdString(), "第1张");
    ASSERT_FALSE(form->PanelText->isHidden());
    ASSERT_EQ(form->PanelText->height(), TFormMain::TextPanelHeight);

    // The window's own timer rolls the description up once its clock has
    // passed the deadline.
    now = form->TextHideTick + 1;
    ASSERT_TRUE(RunLoopUntil([&] { return form->PanelText->isHidden(); }));
    ASSERT_EQ(form->PanelText->height(), 0);

    // The first of 夜景's pictures slides in; the rest arrive meanwhile. A
    // download that was done before the slide began waits in the queue of
    // synchronised calls until another call wakes it: one is posted, so it
    // arrives inside the slide too.
    bool othersArrived = false;
    guitest::WhenReady inTheSlide([&] { return form->ImageViewer1->x() > 0; }, [&] {
        platform::UiThread::Post([] {});
        othersArrived = RunLoopUntil([&] { return form->HorzImageListBox1->Count() == 3; },
                                     std::chrono::seconds(60));
    });
    QTest::mouseClick(night, Qt::LeftButton);
    ASSERT_TRUE(RunLoopUntil([&] { return inTheSlide.Done(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(othersArrived);
    ASSERT_TRUE(WaitUntilQuiet());

    const vg::ImageListItem* first = form->HorzImageListBox1->Item(0);
    ASSERT_EQ(form->HorzImageListBox1->SelectedIndex(), 0);
    EXPECT_TRUE(Shows(first->FileName().toStdString()));
    EXPECT_EQ(form->ImageViewer1->x(), 0);
    EXPECT_EQ(form->ImageText->GetText(), first->GetText());
    EXPECT_FALSE(form->ImageText->isHidden());
    EXPECT_FALSE(form->PanelText->isHidden());
    EXPECT_EQ(form->PanelText->height(), TFormMain::TextPanelHeight);

    now = form->TextHideTick + 1;
    ASSERT_TRUE(RunLoopUntil([&] { return form->PanelText->isHidden(); }));
    EXPECT_EQ(form->PanelText->height(), 0);
    EXPECT_EQ(form->ImageText->GetText(), first->GetText());
}
