// The thumbnail strip on the real widget: which files it takes, when its
// Change fires, bulk adds of a folder, clearing, and the small pictures
// decoded in the background.
#include "FormFixture.h"
#include "PictureFiles.h"

#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/ImageListItem.h"

#include <QPointer>
#include <QSignalSpy>

#include <filesystem>

using guitest::RunLoopUntil;
using guitest::WritePicture;
using testsupport::TempDir;
using vg::HorzImageListBox;
using vg::ImageListItem;

namespace {

// A 400 x 74 strip with no parent. Pictures are written into a fresh folder for each test.
class Strip : public ::testing::Test {
protected:
    Strip() { box.resize(400, 74); }

    // Writes a picture of one colour and returns its full path for the strip.
    QString Add(const std::string& name, QColor colour = Qt::red)
    {
        WritePicture(folder / name, colour);
        return QString::fromStdString(folder / name);
    }

    TempDir folder;
    HorzImageListBox box{nullptr};
};

} // namespace

// The choice rests on the extension alone, in any case. ".jpg" by itself counts, "a.jp" and "a."
// do not, and a folder named "p.jpg" does not make its files pictures.
TEST(StripFiles, TakesThePictureExtensionsWhateverTheirCase)
{
    const std::pair<const char*, bool> cases[] = {
        {"/p/a.jpg", true},  {"/p/a.JPG", true},   {"/p/a.jpeg", true}, {"/p/a.png", true},
        {"/p/a.bmp", true},  {"/p/a.Tif", true},   {"/p/a.tiff", true}, {"/p/a.gif", true},
        {"/p/a.ico", true},  {"/p/get.php", false}, {"/p/17", false},   {"/p/a.jp", false},
        {"/p/a.jpg.txt", false}, {"/p.jpg/readme", false}, {"/p/.jpg", true}, {"/p/a.", false},
    };
    for (const auto& [name, taken] : cases)
        EXPECT_EQ(HorzImageListBox::IsPictureFile(QString::fromLatin1(name)), taken) << name;
}

TEST_F(Strip, TheFirstAddSelectsAndFiresChangeBeforeItReturns)
{
    int changes = 0;
    QString shownDuringAdd;
    QString textDuringAdd;
    // The handler reads the selection and text while Change runs. This shows both were set before
    // the signal fired.
    QObject::connect(&box, &HorzImageListBox::Change, [&] {
        ++changes;
        shownDuringAdd = box.SelectedFileName();
        textDuringAdd = box.Selected()->GetText();
    });
    const QString first = Add("a.png");
    ImageListItem* item = box.AddFile(first, QStringLiteral("first"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(shownDuringAdd, first);
    EXPECT_EQ(textDuringAdd, QStringLiteral("first")); // the handler finds the text already there
    EXPECT_EQ(item->GetText(), QStringLiteral("first"));
    EXPECT_TRUE(item->IsSelected());
    EXPECT_EQ(item->GetIndex(), 0);

    // A second add neither selects nor fires Change. It lands at index 1.
    ImageListItem* second = box.AddFile(Add("b.png"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetIndex(), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(box.Selected(), item);
    // A name that is not a picture gives no item and is not counted.
    EXPECT_EQ(box.AddFile(QStringLiteral("/nowhere/script.php")), nullptr);
    EXPECT_EQ(box.Count(), 2);
    EXPECT_EQ(box.Item(1), second);
    // An index past the end gives null rather than failing.
    EXPECT_EQ(box.Item(2), nullptr);
}

TEST_F(Strip, SelectionFiresChangeOnlyWhenItChangesAndClearFiresNone)
{
    box.AddFile(Add("a.png"));
    box.AddFile(Add("b.png"));
    QSignalSpy changes(&box, &HorzImageListBox::Change);
    // Selecting the item already selected fires nothing.
    box.Item(0)->SetIsSelected(true);
    EXPECT_EQ(changes.count(), 0);
    // Selecting another item deselects the first, so one item is selected at a time.
    box.Item(1)->SetIsSelected(true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(box.SelectedIndex(), 1);
    EXPECT_FALSE(box.Item(0)->IsSelected());
    // Clear fires no Change, though the selection goes from item 1 to none.
    box.Clear();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(box.Count(), 0);
    EXPECT_EQ(box.Selected(), nullptr);
    EXPECT_EQ(box.SelectedIndex(), -1);
    EXPECT_EQ(box.SelectedFileName(), QString());
}

TEST_F(Strip, AnAddWhoseChangeHandlerClearsTheStripReturnsNoItem)
{
    // The handler empties the strip inside the add. AddFile then returns null instead of the item
    // it made.
    QObject::connect(&box, &HorzImageListBox::Change, [&] { box.Clear(); });
    EXPECT_EQ(box.AddFile(Add("a.png")), nullptr);
    EXPECT_EQ(box.Count(), 0);
}

TEST_F(Strip, AFolderIsAddedInNameOrderWithoutChangeAndThumbnailZeroSelected)
{
    // Mixed-case names must come back in case-blind name order. The text file, the subfolder and
    // the folder named g.png stay out, and the subfolder is not entered.
    for (const char* name : {"c.png", "a.JPG", "f.ico", "B.gif", "d.tiff", "E.bmp"}) Add(name);
    testsupport::WriteFile(folder / "notes.txt", "not a picture");
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_directory(folder / "g.png"); // a folder, whatever its name
    WritePicture(folder / "sub/inner.png", Qt::blue);

    QStringList listed;
    for (const char* name : {"a.JPG", "B.gif", "c.png", "d.tiff", "E.bmp", "f.ico"})
        listed << QString::fromStdString(folder / name);

    QSignalSpy changes(&box, &HorzImageListBox::Change);
    // No Change fires, though item 0 ends up selected.
    box.AddFolder(QString::fromStdString(folder.path()));
    EXPECT_EQ(changes.count(), 0);
    ASSERT_EQ(box.Count(), 6);
    QStringList added;
    for (int i = 0; i < box.Count(); ++i) added << box.Item(i)->FileName();
    EXPECT_EQ(added, listed);
    EXPECT_EQ(box.SelectedIndex(), 0);

    // A later add into the filled strip changes nothing either.
    box.Item(3)->SetIsSelected(true);
    changes.clear();
    // Adding the same folder again appends six duplicates. It puts the selection back on item 0,
    // away from item 3, and still fires nothing.
    box.AddFolder(QString::fromStdString(folder.path()));
    EXPECT_EQ(box.Count(), 12);
    EXPECT_EQ(box.SelectedIndex(), 0);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(Strip, SmallPicturesArriveFromTheBackground)
{
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) Add("p" + std::to_string(i) + ".png", colours[i]);
    // One picture far larger than the strip, and a .jpg that holds no picture.
    WritePicture(folder / "big.jpg", Qt::magenta, QSize(1600, 1200));
    testsupport::WriteFile(folder / "broken.jpg", "no picture in here");

    box.AddFolder(QString::fromStdString(folder.path()));
    // The broken file is listed too, since only its name is judged.
    ASSERT_EQ(box.Count(), 6);
    // Nothing is decoded inside the add.
    for (int i = 0; i < box.Count(); ++i)
        EXPECT_NE(box.Item(i)->PictureState(), ImageListItem::Picture::Loaded);
    // PicturesDone counts unreadable files as well as loaded ones, so it reaches all six.
    ASSERT_TRUE(RunLoopUntil([&] { return box.PicturesDone() == box.Count(); }));

    for (int i = 0; i < box.Count(); ++i) {
        const ImageListItem* item = box.Item(i);
        const QString name = QFileInfo(item->FileName()).fileName();
        SCOPED_TRACE(name.toStdString());
        if (name == QLatin1String("broken.jpg")) {
            EXPECT_EQ(item->PictureState(), ImageListItem::Picture::Unreadable);
            continue;
        }
        ASSERT_EQ(item->PictureState(), ImageListItem::Picture::Loaded);
        const QImage& small = item->SmallPicture();
        EXPECT_LE(small.width(), box.ItemWidth());
        EXPECT_LE(small.height(), 74);
        if (name == QLatin1String("big.jpg")) {
            EXPECT_EQ(small.width(), 88); // 1600 x 1200 fitted into the item
            // Magenta keeps red near 255 and green near 0. The tolerance of 8 allows for JPEG
            // loss.
            EXPECT_NEAR(qRed(small.pixel(2, 2)), 255, 8);
            EXPECT_NEAR(qGreen(small.pixel(2, 2)), 0, 8);
        } else {
            // The digit after "p" is the index into the colours, so "p2.png" must be blue.
            const int n = name.mid(1, 1).toInt();
            EXPECT_EQ(small.pixelColor(1, 1), colours[n]);
        }
    }
}

TEST_F(Strip, PicturesOfAClearedStripNeverReachTheNewThumbnails)
{
    for (int i = 0; i < 30; ++i) Add("old" + std::to_string(i) + ".png", Qt::red);
    box.AddFolder(QString::fromStdString(folder.path()));
    // Clearing while up to 30 decodes may still be pending is the case tested.
    box.Clear();
    TempDir other;
    for (int i = 0; i < 3; ++i) {
        WritePicture(other / ("new" + std::to_string(i) + ".png"), Qt::blue);
        box.AddFile(QString::fromStdString(other / ("new" + std::to_string(i) + ".png")));
    }
    ASSERT_TRUE(RunLoopUntil([&] { return box.PicturesDone() == 3; }));
    // Another 200 ms lets late results from the old strip arrive, if any would.
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(box.PicturesDone(), 3);
    // Any red here would be an old picture that reached a new thumbnail.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(box.Item(i)->SmallPicture().pixelColor(1, 1), QColor(Qt::blue));
}
