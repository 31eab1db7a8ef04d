// Local pictures (dropped or chosen in the dialog), saving the shown picture
// and the wallpaper copy, on the real widgets with real files.
#include "ViewerFixture.h"

#include "LogCapture.h"
#include "platform/vg/Button.h"
#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/ImageListItem.h"
#include "platform/vg/ImageViewer.h"
#include "platform/vg/MessagePopup.h"
#include "platform/vg/Panel.h"
#include "platform/vg/Text.h"
#include "shared/Globals.h"

#include <QApplication>
#include <QFileDialog>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <cstdlib>
#include <filesystem>
#include <functional>

using guitest::AnswerDialog;
using guitest::Drop;
using guitest::ReadPicture;
using guitest::RunLoopUntil;
using guitest::WritePicture;
using Viewer = guitest::ViewerTest;

// ---- Local pictures --------------------------------------------------------------------

class LocalPictures : public Viewer {
protected:
    // A folder of every picture type, a text file and a sub-folder.
    void MakeFolder()
    {
        Picture("e.tiff", Qt::cyan);
        Picture("b.png", Qt::green);
        Picture("d.ico", Qt::yellow);
        Picture("a.JPG", Qt::red);
        Picture("f.bmp", Qt::magenta);
        Picture("c.gif", Qt::blue);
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
        f.AddThumbnail("catalogue", *cache / "cat.png");
    }

    void ExpectFolderShown(const TFormMain& f)
    {
        vg::HorzImageListBox& box = *f.HorzImageListBox1;
        // In name order, whatever order the folder keeps them in.
        QStringList names;
        for (int i = 0; i < box.Count(); ++i) names << QFileInfo(box.Item(i)->FileName()).fileName();
        EXPECT_EQ(names, (QStringList{"a.JPG", "b.png", "c.gif", "d.ico", "e.tiff", "f.bmp"}));
        EXPECT_EQ(box.SelectedIndex(), 0);
        EXPECT_EQ(ShownColour(f), ReadPicture(box.Item(0)->FileName().toStdString()).pixelColor(2, 2));
        EXPECT_EQ(f.ImageViewer1->x(), 0);
        ExpectNoDescription(f);
    }

    // Local pictures carry no description: none is shown with them.
    static void ExpectNoDescription(const TFormMain& f)
    {
        EXPECT_TRUE(f.ImageText->GetText().isEmpty());
        EXPECT_TRUE(f.PanelText->isHidden());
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

TEST_F(LocalPictures, AFolderPictureLargerThanTheViewerCanBeScrolledWhole)
{
    const std::string big = Picture("a.jpg", Qt::red, QSize(3000, 2000));
    auto f = ShownForm();
    vg::ImageViewer& viewer = *f->ImageViewer1;
    f->WMDropFiles({big});
    ASSERT_FALSE(viewer.IsEmpty());
    ASSERT_EQ(viewer.Scale(), 1.0); // shown without a fit
    ASSERT_GT(viewer.PictureRect().width(), viewer.width());
    ASSERT_GT(viewer.PictureRect().height(), viewer.height());
    const auto wheel = [&](QPoint angle, Qt::KeyboardModifiers modifiers, int turns) {
        for (int i = 0; i < turns; ++i) {
            const QPointF at(viewer.width() / 2.0, viewer.height() / 2.0);
            QWheelEvent event(at, viewer.mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(&viewer, &event);
        }
    };
    // Each edge of the picture can be brought into the viewer, and no
    // further.
    struct Case {
        const char* name;
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
        std::function<double(const QRectF&)> edge;
        double expected;
    };
    const Case cases[] = {
        {"bottom", {0, -120}, Qt::NoModifier, [](const QRectF& r) { return r.bottom(); }, double(viewer.height())},
        {"top", {0, 120}, Qt::NoModifier, [](const QRectF& r) { return r.top(); }, 0.0},
        {"right", {-120, 0}, Qt::NoModifier, [](const QRectF& r) { return r.right(); }, double(viewer.width())},
        {"left", {0, 120}, Qt::ShiftModifier, [](const QRectF& r) { return r.left(); }, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wheel(c.angle, c.modifiers, 100);
        EXPECT_DOUBLE_EQ(c.edge(viewer.PictureRect()), c.expected);
        EXPECT_EQ(viewer.PictureRect().size(), QSizeF(3000, 2000));
    }
    // A resize keeps it where it was: the left and top edges stay in view.
    f->resize(f->size() + QSize(100, 50));
    EXPECT_DOUBLE_EQ(viewer.PictureRect().left(), 0.0);
    EXPECT_DOUBLE_EQ(viewer.PictureRect().top(), 0.0);
}

TEST_F(LocalPictures, ADropWhileTheFolderIsListedOrItsFirstPictureReadLeavesTheNewerFolderOnShow)
{
    // The folder is listed and its first picture read while events go on: a
    // second drop that comes meanwhile wins, and the first drop neither
    // fills the strip nor replaces the second's picture.
    const std::string older = Picture("a.png", Qt::red);
    testsupport::TempDir newer;
    WritePicture(newer / "b.png", Qt::blue);
    WritePicture(newer / "c.png", Qt::green);
    enum class During { Listing, Read };
    for (const During during : {During::Listing, During::Read}) {
        SCOPED_TRACE(during == During::Listing ? "listing" : "read");
        auto f = ShownForm();
        vg::HorzImageListBox& box = *f->HorzImageListBox1;
        bool nested = false;
        const auto dropNewer = [&] {
            if (nested) return;
            nested = true;
            f->WMDropFiles({newer / "c.png"});
        };
        // A zero timer fires in the first event loop that runs: the
        // listing's. The strip's first request for thumbnails is a queued
        // call made by the fill, so it runs in the read's loop.
        guitest::EventWatch filled(&box, QEvent::MetaCall, [&] {
            if (box.SelectedFileName() == QString::fromStdString(older)) dropNewer();
        });
        if (during == During::Listing) QTimer::singleShot(0, f.get(), dropNewer);
        f->WMDropFiles({older});
        ASSERT_TRUE(nested);
        ASSERT_EQ(box.Count(), 2);
        EXPECT_EQ(box.SelectedFileName(), QString::fromStdString(newer / "b.png"));
        EXPECT_EQ(ShownColour(*f), QColor(Qt::blue));
    }
}

TEST_F(LocalPictures, ACategoryClickWhileTheFolderIsListedWinsUnlessItChangesNothing)
{
    // The click comes after the drop, so what it starts stands; a click on
    // the category already chosen does nothing, and the folder shows.
    MakeFolder();
    struct Case {
        const char* name;
        bool current; // the click is on the category already chosen
    };
    for (const Case c : {Case{"another category", false}, Case{"the current category", true}}) {
        SCOPED_TRACE(c.name);
        auto f = ShownForm();
        SelectCatalogue(*f);
        vg::Button button(f.get());
        if (c.current) f->CurCategoryButton = &button;
        bool clicked = false;
        QTimer::singleShot(0, f.get(), [&] {
            clicked = true;
            f->SubCategoryButtonClick(&button);
        });
        f->WMDropFiles({pictures / "a.JPG"});
        ASSERT_TRUE(clicked);
        EXPECT_EQ(f->CurCategoryButton, &button);
        if (c.current) {
            ExpectFolderShown(*f);
        } else {
            // The click found no category chosen before it, so it emptied
            // the strip and the viewer, and the folder did not come back.
            EXPECT_EQ(f->HorzImageListBox1->Count(), 0);
            EXPECT_TRUE(f->ImageViewer1->IsEmpty());
        }
        f->CurCategoryButton = nullptr;
    }
}

TEST_F(LocalPictures, CataloguePicturesDeliveredWhileTheFolderIsListedFollowItsPictures)
{
    // The selection stands after a drop: what a worker delivers for it while
    // the folder is listed is appended after the folder's pictures.
    MakeFolder();
    auto f = ShownForm();
    SelectCatalogue(*f);
    WritePicture(catalogue / "later.png", Qt::darkBlue);
    bool delivered = false;
    QTimer::singleShot(0, f.get(), [&] {
        delivered = true;
        f->AddThumbnail("later", catalogue / "later.png");
    });
    f->WMDropFiles({pictures / "a.JPG"});
    ASSERT_TRUE(delivered);
    vg::HorzImageListBox& box = *f->HorzImageListBox1;
    ASSERT_EQ(box.Count(), 7);
    EXPECT_EQ(box.Item(6)->FileName(), QString::fromStdString(catalogue / "later.png"));
    EXPECT_EQ(box.Item(6)->GetText(), QStringLiteral("later"));
    EXPECT_EQ(box.SelectedIndex(), 0);
    EXPECT_EQ(ShownColour(*f), ReadPicture(box.Item(0)->FileName().toStdString()).pixelColor(2, 2));
    ExpectNoDescription(*f);
}

// A folder dropped while a catalogue picture slides out: whichever picture
// the viewer ends with, it ends with that picture's description, here none.
TEST_F(LocalPictures, AFolderDroppedDuringASlideEndsWithoutTheCataloguePicturesDescription)
{
    MakeFolder();
    auto f = ShownForm();
    SelectCatalogue(*f);
    WritePicture(catalogue / "cat2.png", Qt::darkRed);
    f->AddThumbnail("second", catalogue / "cat2.png");
    guitest::WhenReady drop([&] { return f->ImageViewer1->x() > 0 && ShownColour(*f) == QColor(Qt::darkGreen); },
                            [&] { Drop(*f, {pictures / "a.JPG"}); });
    f->HorzImageListBox1->Item(1)->SetIsSelected(true);
    ASSERT_TRUE(drop.Done());
    ExpectFolderShown(*f);
}

// A folder dropped while the start-up picture slides out or back in: the
// folder's first picture stays on show, without the start-up picture's
// description.
TEST_F(LocalPictures, AFolderDroppedDuringTheStartUpSlideShowsWithoutTheStartUpDescription)
{
    MakeFolder();
    WritePicture(app / "first.png", Qt::darkYellow);
    WriteSettings("[PATH]\nPIC=" + app.path() + "\n[FIRST_PIC]\nFILE=first.png\ntext=欢迎光临\n");
    for (const bool slidingIn : {false, true}) {
        SCOPED_TRACE(slidingIn ? "sliding in" : "sliding out");
        auto f = MakeForm();
        guitest::WhenReady drop(
            [&] { return f->ImageViewer1->x() > 0 && f->ImageViewer1->IsEmpty() != slidingIn; },
            [&] { Drop(*f, {pictures / "a.JPG"}); });
        const int checks = updateChecksStarted;
        f->show();
        // The update check starts once the start-up picture's show has ended.
        ASSERT_TRUE(RunLoopUntil([&] { return updateChecksStarted == checks + 1; }));
        ASSERT_TRUE(drop.Done());
        ExpectFolderShown(*f);
    }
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

// True once the dialog's own listing of `folder`, which Qt reads on a thread
// of its own, holds `name`: the list of matching names comes from it.
static bool ListingHolds(const QFileDialog& dialog, const QString& folder, const QString& name)
{
    const auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model) return false;
    return RunLoopUntil(
        [&] {
            const QModelIndex parent = model->index(folder);
            for (int row = 0; row < model->rowCount(parent); ++row)
                if (model->fileName(model->index(row, 0, parent)) == name) return true;
            return false;
        },
        std::chrono::seconds(30));
}

TEST_F(LocalPictures, ANameTypedAndAcceptedLeavesNoCompletionListOnScreen)
{
    MakeFolder();
    auto f = ShownForm();
    const QString folder = QString::fromStdString(pictures.path());
    for (QFileDialog* dialog : {f->dlgOpen1, f->dlgSave1}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        dialog->setDirectory(folder);
        bool listed = false;
        bool listOpened = false;
        QTimer::singleShot(0, dialog, [&] {
            // The dialog is closed whatever happens, so the test never hangs.
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // A name that both dialogs list (the save dialog lists only
            // its own type).
            listed = edit && ListingHolds(*dialog, folder, QStringLiteral("a.JPG"));
            if (listed) {
                QTest::keyClicks(edit, QStringLiteral("a.JPG"));
                listOpened = RunLoopUntil([&] { return edit->completer()->popup()->isVisible(); });
            }
            QMetaObject::invokeMethod(dialog, listOpened ? "accept" : "reject");
        });
        dialog->exec();
        ASSERT_TRUE(listed) << "the dialog's listing of the folder never held the name";
        ASSERT_TRUE(listOpened) << "the completion list never opened";
        QCoreApplication::processEvents();
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        EXPECT_FALSE(edit->completer()->popup()->isVisible());
    }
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
    testsupport::LogCapture log;
    guitest::MessageBoxAnswerer answerer;
    AnswerDialog(f->dlgSave1, pictures / "no/such/folder/copy.png");
    f->vgbtnBtnMenuSave->click();
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_NE(answerer.LastText().indexOf(QStringLiteral("copy.png")), -1);
    // In the interface's language, naming the file the dialog gave, and one
    // line for the log.
    EXPECT_EQ(answerer.LastCaption(), QStringLiteral("Qorim"));
    EXPECT_EQ(answerer.LastText(), QStringLiteral("无法创建文件“%1”。").arg(f->dlgSave1->selectedFiles().value(0)));
    EXPECT_EQ(log.Count("mirvex.app", {"saving the picture failed"}), 1u);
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
    testsupport::LogCapture log;
    guitest::MessageBoxAnswerer answerer;
    f->vgbtnBtnMenuDesk->click();
    EXPECT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastText(), QStringLiteral("无法设置桌面壁纸。"));
    EXPECT_EQ(log.Count("mirvex.app", {"setting the wallpaper failed"}), 1u);
    EXPECT_TRUE(std::filesystem::exists(pictures / "spdesktop.jpg"));
}
