// The category tree in the left bar: one expander per first-level category
// of a catalogue, holding a two-column grid of buttons, one per second-level
// category; a click on a button selects that category.
#include "window/UnitMain.h"

#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/vg/Align.h"
#include "platform/vg/AniIndicator.h"
#include "platform/vg/Button.h"
#include "platform/vg/Caption.h"
#include "platform/vg/Expander.h"
#include "platform/vg/FramedVertScrollBox.h"
#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/ImageViewer.h"
#include "platform/vg/Panel.h"
#include "platform/vg/Text.h"
#include "store/Catalogue.h"
#include "workers/ScheduleThread.h"

#include <QVariant>

namespace {

// What the widgets carry: the panel its database file, the buttons their T1.
constexpr const char* DbFileProperty = "mirvexDbFile";
constexpr const char* T1Property = "mirvexT1";
// A button's T2 as it stands: its caption shows it, with "&" doubled.
constexpr const char* T2Property = "mirvexT2";

constexpr int ButtonWidth = 90;
constexpr int ButtonHeight = 22;
constexpr int RowPitch = 8 + ButtonHeight;

std::string Carried(const QObject* o, const char* property)
{
    return o ? o->property(property).toByteArray().toStdString() : std::string();
}

} // namespace

bool TFormMain::BuildCategoryTree(const std::string& dbFile, bool mostTop)
{
    const std::optional<std::vector<Catalogue::Category>> categories = Database->ReadCategories(dbFile);
    if (!categories) return false;
    QWidget* bar = ToolLeft->Content();
    const int barHeight = ToolLeft->height();
    for (const Catalogue::Category& category : *categories) {
        const std::string& t1 = category.T1;
        const int n = static_cast<int>(category.T2s.size());
        const int rows = (n + 1) / 2;

        auto* expander = new vg::Expander(bar);
        expander->setGeometry(0, barHeight - 10, bar->width(), expander->height());
        expander->show();
        vg::SetAlign(expander, mostTop ? vg::Align::MostTop : vg::Align::Top);
        expander->SetText(platform::text::ToQString(t1));
        expander->SetTextAlignNear(true);
        expander->SetExpandedHeight(33 + RowPitch * rows);
        if (expander->y() + expander->height() > barHeight) expander->SetExpanded(false);

        auto* panel = new vg::Panel(expander->Content());
        panel->setProperty(DbFileProperty, QByteArray::fromStdString(dbFile));
        vg::SetAlign(panel, vg::Align::Client);
        for (int i = 0; i < n; ++i) {
            const std::string& t2 = category.T2s[static_cast<std::size_t>(i)];
            auto* button = new vg::Button(panel, vg::LiteralCaption(platform::text::ToQString(t2)));
            const int column = i < rows ? 0 : 1;
            const int row = i < rows ? i : i - rows;
            button->setGeometry(column == 0 ? 8 : 100, 8 * (row + 1) + ButtonHeight * row,
                                ButtonWidth, ButtonHeight);
            button->setProperty(T1Property, QByteArray::fromStdString(t1));
            button->setProperty(T2Property, QByteArray::fromStdString(t2));
            connect(button, &QPushButton::clicked, this, [this, button] { SubCategoryButtonClick(button); });
            button->show();
        }
        panel->show();
    }
    ToolLeft->UpdateContentSize();
    return true;
}

void TFormMain::SubCategoryButtonClick(vg::Button* sender)
{
    if (!CurCategoryButton) {
        HorzImageListBox1->Clear();
        ClearViewer();
    }
    if (sender == CurCategoryButton) return;
    CurCategoryButton = sender;
    // The song known so far is the left category's: it starts neither at an
    // idle that has not yet taken it nor when the sound is switched on before
    // the scheduler hands over the new category's own song (or none).
    HasMusic = false;
    // A local folder still being listed is not shown, nor are the pictures
    // of the earlier selection held for it.
    ++LocalFolderTurn;
    LocalFolderListing = false;
    HeldThumbnails.clear();
    AniIndicator1->SetAnimationEnabled(false);
    AniIndicator1->hide();
    HideDescription();
    try {
        const std::string dbFile = Carried(sender->parentWidget(), DbFileProperty);
        CurDbFile = dbFile;
        CurT1 = Carried(sender, T1Property);
        CurT2 = Carried(sender, T2Property);
        if (Scheduler) Scheduler->StartJob(dbFile, TableName, CurT1, CurT2, CurT3);
    } catch (...) {
        // What was stored before the failure stays stored.
        qCWarning(platform::log::App) << "category not opened:" << platform::log::ExceptionText();
    }
    if (PanelMusic->isVisible()) PanelMusic->hide();
}
