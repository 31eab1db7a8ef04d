// The skin chooser of the main window and the about box's button.
#include "window/UnitMain.h"

#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/vg/Align.h"
#include "platform/vg/ListBox.h"
#include "platform/vg/ListBoxItem.h"
#include "platform/vg/MessagePopup.h"
#include "platform/vg/Rectangle.h"
#include "platform/vg/Scene.h"
#include "platform/vg/Text.h"
#include "platform/vg/Visual.h"
#include "shared/Globals.h"
#include "shared/ProgramFiles.h"
#include "window/UnitAbout.h"

namespace {

// One entry per skin, in skin order: the first entry is skin 1.
struct Swatch {
    const char* first;      // gradient, top
    const char* second;     // gradient, bottom
    const char* textColour; // the description's colour under this skin
};

// BuildSkinList numbers these from 1, and StyleSetOfSkin knows only 1 to 4. A fifth entry would
// get number 5 and no style set, so its click would change only the text colour.
constexpr Swatch Swatches[] = {
    {"#FF000000", "#FF978F8F", "#FFF5E3E8"},
    {"#FF183D15", "#FF06D511", "#FFF7E93A"},
    {"#FFF0ECEC", "#FFFFFFFF", "#FF15047B"},
    {"#FF036AF3", "#FFE5EBF7", "#FF430214"},
};

constexpr int SwatchPadding = 5;
// The character code of the Esc key, compared with the key's character in ListBoxSknKeyDown.
constexpr char Escape = 27;

} // namespace

// Any number outside 1 to 4 gives null, and SkinItemClick then leaves the scene's style as it is.
const vg::StyleSet* TFormMain::StyleSetOfSkin(int skinNumber) const
{
    switch (skinNumber) {
    case 1: return &vgrsrcs1;
    case 2: return &vgrsrcs2;
    case 3: return &vgrsrcs3;
    case 4: return &vgrsrcs4;
    default: return nullptr;
    }
}

void TFormMain::BuildSkinList()
{
    ListBoxSkn->BeginUpdate();
    int number = 0;
    for (const Swatch& swatch : Swatches) {
        ++number;
        // Each item holds a rectangle that fills it, inset by SwatchPadding on every side and
        // painted with the swatch's two-colour gradient.
        auto* item = new vg::ListBoxItem(ListBoxSkn);
        auto* rectangle = new vg::Rectangle(item);
        vg::SetAlign(rectangle, vg::Align::Client,
                     {SwatchPadding, SwatchPadding, SwatchPadding, SwatchPadding});
        // With hit testing off, a click on the rectangle reaches the item and its Click signal.
        vg::SetHitTest(rectangle, false);
        rectangle->SetFill({vg::ColorFromText(swatch.first), vg::ColorFromText(swatch.second)});
        connect(item, &vg::ListBoxItem::Click, this, [this, item] { SkinItemClick(item); });
        // The skin number and text colour ride on the item; SkinItemClick reads them back.
        item->Tag = QVariant::fromValue(SkinInfo{number, swatch.textColour});
        item->show();
    }
    ListBoxSkn->EndUpdate();
}

void TFormMain::SkinItemClick(vg::ListBoxItem* item)
{
    try {
        // The settings file is opened before anything is applied, so a failure to open it leaves
        // the look unchanged as well.
        platform::IniFile ini(SettingsFile());
        const SkinInfo info = item->Tag.value<SkinInfo>();
        if (const vg::StyleSet* set = StyleSetOfSkin(info.SkinNumber)) vgscnMain->SetStyle(set);
        if (!info.TextColour.empty()) ImageText->SetFill(vg::ColorFromText(info.TextColour));
        // LoadSettings reads this key back at start to apply the same skin.
        ini.WriteInteger("SKN", "n", info.SkinNumber);
    } catch (...) {
        // The skin stays applied for this run even when it cannot be stored.
        qCWarning(platform::log::App) << "skin not stored:" << platform::log::ExceptionText();
    }
}

void TFormMain::BtnSknClick()
{
    MessagePopupSkn->Popup();
}

void TFormMain::BtnClosePopClick()
{
    MessagePopupSkn->Popup();
}

void TFormMain::ListBoxSknKeyDown(int, QChar keyChar)
{
    if (keyChar == QChar(Escape)) MessagePopupSkn->Popup();
}

void TFormMain::BtnAboutClick()
{
    // Without an about form, the click does nothing.
    if (FormAbout) FormAbout->ShowModal();
}
