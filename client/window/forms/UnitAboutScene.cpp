// The about box's scene: a HUD window with the title, the version and the
// feedback field.
#include "window/UnitAbout.h"

#include "platform/vg/Align.h"
#include "platform/vg/HudWindow.h"
#include "platform/vg/Scene.h"
#include "platform/vg/Text.h"
#include "platform/vg/TextBox.h"
#include "platform/vg/Visual.h"
#include "window/ProductName.h"

namespace {

// The dialog's fixed size; the HUD window is aligned to fill it.
constexpr int Width = 436;
constexpr int Height = 189;
// The contact shown in the feedback field.
const QString Contact = QStringLiteral("feedback@qorim.example");

// Sets the object name, so the widget can be found by name, and hands the widget back, so
// creating, naming and assigning fit in one expression.
template <class T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

void TFormAbout::BuildScene()
{
    // Frameless with a translucent background, so only the HUD window's own frame and fill show,
    // not a system frame or an opaque backdrop.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("关于"));
    setFont(vg::SongFont(12));
    resize(Width, Height);

    // Each widget is parented to the one above it, so Qt deletes the whole tree with the dialog.
    vgScene1 = Named(new vg::Scene(this), "vgScene1");
    Root1 = Named(new QWidget(vgScene1), "Root1");
    vg::SetAlign(Root1, vg::Align::Contents);

    HudWindow1 = Named(new vg::HudWindow(Root1), "HudWindow1");
    vg::SetAlign(HudWindow1, vg::Align::Client);
    // The caption is built from ProductName(), so the title follows that one source.
    HudWindow1->SetText(QStringLiteral("关于") + ProductName());
    HudWindow1->SetTextBold(true);
    HudWindow1->SetFill({vg::ColorFromText("#FFEBAC98"), vg::ColorFromText("#FF0B15C6")});

    Text3 = Named(new vg::Text(HudWindow1, QStringLiteral("版本号：1.0.0.5")), "Text3");
    vg::SetBounds(Text3, 33, 80, 315, 28);
    Text3->SetFontSize(14);
    Text3->SetHorzAlign(vg::TextAlign::Near);

    Text1 = Named(new vg::Text(HudWindow1, QStringLiteral("信息反馈：")), "Text1");
    vg::SetBounds(Text1, 31, 114, 98, 30);
    Text1->SetFontSize(16);
    Text1->SetHorzAlign(vg::TextAlign::Near);
    Text1->SetFill({vg::ColorFromText("#FFAA1D1D"), vg::ColorFromText("#FFF8A3A3")});

    TextBox1 = Named(new vg::TextBox(HudWindow1), "TextBox1");
    // The box's top at 118 and height 22 centre it on the label's row, which runs from 114 to 144.
    vg::SetBounds(TextBox1, 133, 118, 221, 22);
    TextBox1->SetFontSize(13);
    TextBox1->setReadOnly(true);
    TextBox1->setText(Contact);
}
