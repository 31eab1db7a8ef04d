// The main window's local pictures: the folder of a file chosen through the
// open dialog or dropped on the window fills the strip, its listing and the
// first decode running aside while the window goes on.
#include "window/UnitMain.h"

#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/UiThread.h"
#include "platform/vg/BitmapFile.h"
#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/ImageListItem.h"
#include "platform/vg/ImageViewer.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QPointer>

#include <array>

using platform::text::FromQString;
using platform::text::ToQString;

namespace {

constexpr std::array<const char*, 5> DropExtensions = {".jpg", ".jpeg", ".tif", ".bmp", ".png"};

std::string FolderOf(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

bool IsDropExtension(const std::string& file)
{
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string extension = platform::text::AsciiLower(file.substr(dot));
    for (const char* accepted : DropExtensions)
        if (extension == accepted) return true;
    return false;
}

} // namespace

void TFormMain::BtnAddLocalPicClick()
{
    if (dlgOpen1->exec() != QDialog::Accepted) return;
    const QStringList chosen = dlgOpen1->selectedFiles();
    if (chosen.isEmpty()) return;
    CurCategoryButton = nullptr;
    CurT1.clear();
    CurT2.clear();
    CurT3.clear();
    ShowLocalFolder(FromQString(chosen.front()));
}

void TFormMain::WMDropFiles(const std::vector<std::string>& files)
{
    if (files.empty() || !IsDropExtension(files.front())) return;
    try {
        ShowLocalFolder(files.front());
    } catch (...) {
        // A drop that fails changes nothing more.
        qCWarning(platform::log::Pictures) << "dropped file" << files.front().c_str()
                                         << "not opened:" << platform::log::ExceptionText();
    }
}

void TFormMain::ShowLocalFolder(const std::string& file)
{
    // A large folder takes a while to list, so that runs aside while events
    // go on; the strip stays as it is until the listing is in. A drop, an
    // opening through the dialog or a category click that comes meanwhile
    // is the user's later choice: this opening then gives way to it.
    // Catalogue pictures that arrive meanwhile are held and then appended
    // after the folder's, as if they had come once the folder was in.
    const unsigned turn = ++LocalFolderTurn;
    LocalFolderListing = true;
    const QString folder = ToQString(FolderOf(file));
    QStringList pictures;
    try {
        platform::UiThread::RunAside([&] { pictures = vg::HorzImageListBox::FolderPictures(folder); });
    } catch (...) {
        if (turn == LocalFolderTurn) AddHeldThumbnails();
        throw;
    }
    if (turn != LocalFolderTurn) return;
    HorzImageListBox1->Clear();
    HorzImageListBox1->AddPictures(pictures);
    if (HorzImageListBox1->Count() == 0) {
        AddHeldThumbnails();
        return;
    }
    QPointer<vg::ImageListItem> first = HorzImageListBox1->Item(0);
    first->SetIsSelected(true);
    AddHeldThumbnails();
    if (!first) return;
    // Straight into the viewer: no slide, no fit. The decode of a large
    // picture would hold the window still, so it runs aside while events go
    // on; should they replace the strip or move the selection meanwhile,
    // this picture is no longer the one to show.
    const QImage picture = vg::ReadBitmapWaiting(first->FileName());
    if (!first || !first->IsSelected() || picture.isNull()) return;
    // Local pictures carry no description: the one of the picture they
    // replace goes with it.
    ++ViewerTurn;
    HideDescription();
    ImageViewer1->SetBitmap(picture);
}

void TFormMain::AddHeldThumbnails()
{
    LocalFolderListing = false;
    const auto held = std::move(HeldThumbnails);
    HeldThumbnails.clear();
    for (const auto& [description, file] : held) AddThumbnail(description, file);
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event)
{
    std::vector<std::string> files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files.push_back(FromQString(url.toLocalFile()));
    event->acceptProposedAction();
    WMDropFiles(files);
}
