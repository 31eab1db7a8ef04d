// The window's side of the picture scheduler and the picture workers: what
// their synchronised calls look at and change on the UI thread.
#include "window/UnitMain.h"

#include "platform/Text.h"
#include "platform/vg/AniIndicator.h"
#include "platform/vg/Animate.h"
#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/Image.h"
#include "platform/vg/ImageViewer.h"

#include <QMessageBox>

CategorySelection TFormMain::CurrentSelection() const
{
    return {TableName, CurT1, CurT2, CurT3};
}

void TFormMain::ClearPictures()
{
    HorzImageListBox1->Clear();
    ClearViewer();
    // The picture's description goes with it.
    HideDescription();
}

bool TFormMain::ShowsSelection(const std::string& dbFile, const std::string& t1,
                               const std::string& t2, const std::string& t3) const
{
    return CurDbFile == dbFile && ShowsCategory(t1, t2, t3);
}

bool TFormMain::ShowsCategory(const std::string& t1, const std::string& t2,
                              const std::string& t3) const
{
    return CurT1 == t1 && CurT2 == t2 && CurT3 == t3;
}

void TFormMain::ShowBusy()
{
    AniIndicator1->SetAnimationEnabled(true);
    AniIndicator1->show();
}

void TFormMain::ShowMusic(bool hasMusic, const std::string& musicFile)
{
    HasMusic = hasMusic;
    MusicFile = musicFile;
    MusicChanged = true;
    ImageMusic->setVisible(hasMusic);
    FloatAnimation1->SetEnabled(hasMusic);
}

void TFormMain::ShowMessage(const std::string& text)
{
    QMessageBox::information(nullptr, QString(), platform::text::ToQString(text));
}
