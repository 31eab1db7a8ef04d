// The main window's scene: its components as they are laid down
// (positions and sizes at the starting size of 1263 x 666; controls on the
// right of a bar follow its right edge), the four style sets, the timer and
// the idle hook, and the handlers bound to them.
#include "window/UnitMain.h"

#include "platform/vg/Align.h"
#include "platform/vg/AniIndicator.h"
#include "platform/vg/Animate.h"
#include "platform/vg/Button.h"
#include "platform/vg/FileIconsByName.h"
#include "platform/vg/FramedVertScrollBox.h"
#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/HudPanel.h"
#include "platform/vg/HudWindow.h"
#include "platform/vg/Image.h"
#include "platform/vg/ImageViewer.h"
#include "platform/vg/ListBox.h"
#include "platform/vg/MessagePopup.h"
#include "platform/vg/Panel.h"
#include "platform/vg/Path.h"
#include "platform/vg/Scene.h"
#include "platform/vg/ScrollArrow.h"
#include "platform/vg/SizeGrip.h"
#include "platform/vg/Text.h"
#include "platform/vg/TextBox.h"
#include "platform/vg/TrackBar.h"
#include "platform/vg/Visual.h"
#include "window/ProductName.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

using vg::Align;
using vg::ColorFromText;

namespace {

// The window's size when first shown; every fixed bound below, from the title buttons to the
// backdrop and the music panel, is laid out for this size.
constexpr int StartWidth = 1263;
constexpr int StartHeight = 666;
// A control anchored to the top and right edges keeps its distance from its parent's right edge as
// the parent widens or narrows.
constexpr int TopRight = vg::AnchorTop | vg::AnchorRight;
constexpr int BottomRight = vg::AnchorBottom | vg::AnchorRight;
// The frame reaches 13 beyond the window on every side; the bars take that
// margin at the top and bottom, so the client area has none there.
constexpr int FrameOverhang = 13;
constexpr vg::Padding ClientPadding = {FrameOverhang, 0, FrameOverhang, 0};
// Leaves 10 between the viewer and the right side of Panel1 in the windowed layout;
// SetFullScreenLayout drops it.
constexpr vg::Padding ViewerPadding = {0, 0, 10, 0};

template <class T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Builds one title-bar button with its hint, its bounds at the starting size, and top-right
// anchoring so it follows the bar's right edge; a null look leaves the button's default style
// lookup.
vg::Button* TitleButton(QWidget* bar, const char* name, const QString& text, const QString& hint,
                        QRect bounds, const char* look)
{
    auto* button = Named(new vg::Button(bar, text), name);
    button->SetHint(hint);
    vg::SetBounds(button, bounds.x(), bounds.y(), bounds.width(), bounds.height());
    vg::SetAnchors(button, TopRight);
    if (look) vg::SetStyleLookup(button, QString::fromLatin1(look));
    return button;
}

// The logo: the product's name as a vector outline.
QPainterPath LogoPath()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    font.setBold(true);
    font.setItalic(true);
    QPainterPath path;
    // addText puts the text's baseline at y 0, so the outline lies mostly above the origin, at
    // negative y.
    path.addText(0, 0, font, ProductName());
    return path;
}

// A loudspeaker: a box and a cone, with two sound waves.
QPainterPath SpeakerPath()
{
    QPainterPath path;
    // The box spans x 0 to 4, and the cone widens out to x 10 between y 1 and 20.
    path.moveTo(0, 7);
    path.lineTo(4, 7);
    path.lineTo(10, 1);
    path.lineTo(10, 20);
    path.lineTo(4, 14);
    path.lineTo(0, 14);
    path.closeSubpath();
    QPainterPath waves;
    waves.addEllipse(QPointF(10, 10.5), 3, 5);
    waves.addEllipse(QPointF(10, 10.5), 4.5, 8.5);
    // Stroking turns each ellipse into a ring 1.2 wide that can be filled like the body.
    QPainterPathStroker stroker;
    stroker.setWidth(1.2);
    QPainterPath arcs = stroker.createStroke(waves);
    // Keeping only x 11 to 15 cuts each ring down to its right-hand arc; the outer ring reaches x
    // 14.5 plus half the stroke, so the strip just holds it.
    QPainterPath rightHalf;
    rightHalf.addRect(11, 0, 4, 21);
    // The union gives one filled outline, so a single SetFill colours the body and the waves
    // together.
    return path.united(arcs.intersected(rightHalf));
}

// The music icon: a pair of quavers on a disc.
QImage MusicImage()
{
    // A new QImage is uninitialised, hence the transparent fill before painting; the 50-wide disc
    // at x 1 is centred in the 52 columns.
    QImage image(52, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ColorFromText("#FFD6670F"));
    p.drawEllipse(QRectF(1, 0, 50, 50));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(12, 30, 11, 8));
    p.drawEllipse(QRectF(29, 26, 11, 8));
    // Each stem stands on its head's right edge: the first head spans x 12 to 23 and its stem 20.5
    // to 23, the second head 29 to 40 and its stem 37.5 to 40.
    p.drawRect(QRectF(20.5, 12, 2.5, 22));
    p.drawRect(QRectF(37.5, 8, 2.5, 22));
    // The beam joins the two stem tops, (20.5, 12) and (40, 8), and is six units deep.
    QPolygonF beam({QPointF(20.5, 12), QPointF(40, 8), QPointF(40, 14), QPointF(20.5, 18)});
    p.drawPolygon(beam);
    return image;
}

QIcon WindowIcon()
{
    QPixmap pixmap(64, 64);
    // A new QPixmap is uninitialised, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 64);
    fill.setColorAt(0, ColorFromText("#FFB70F0F"));
    fill.setColorAt(1, ColorFromText("#FF1B0E0E"));
    p.setBrush(fill);
    p.setPen(QPen(Qt::white, 2));
    // The rectangle is inset by 2, so the 2-wide pen, centred on the edge, stays inside the 64 by
    // 64 pixmap.
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(44);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, QStringLiteral("Q"));
    return QIcon(pixmap);
}

} // namespace

void TFormMain::BuildScene()
{
    // Frameless, because WindowMain draws the frame and ToolTop acts as the caption by dragging
    // the window.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFont(vg::SongFont(12));
    setWindowIcon(WindowIcon());
    setMinimumSize(320, 240);
    resize(StartWidth, StartHeight);
    // Each skin file becomes a named style set; the scene starts on the first, and the popups use
    // the second.
    vgrsrcs1 = vg::StyleSet::FromFile(QStringLiteral("vgrsrcs1"), QStringLiteral(":/skins/skin1.qss"));
    vgrsrcs2 = vg::StyleSet::FromFile(QStringLiteral("vgrsrcs2"), QStringLiteral(":/skins/skin2.qss"));
    vgrsrcs3 = vg::StyleSet::FromFile(QStringLiteral("vgrsrcs3"), QStringLiteral(":/skins/skin3.qss"));
    vgrsrcs4 = vg::StyleSet::FromFile(QStringLiteral("vgrsrcs4"), QStringLiteral(":/skins/skin4.qss"));

    vgscnMain = Named(new vg::Scene(this), "vgscnMain");
    vgscnMain->SetStyle(&vgrsrcs1);
    Root1 = Named(new QWidget(vgscnMain), "Root1");
    vg::SetAlign(Root1, Align::Contents);

    WindowMain = Named(new vg::HudWindow(Root1), "WindowMain");
    // Negative margins push WindowMain 13 past each window edge, making it 1289 by 692 at the
    // starting size; the bars' padding of 13 pulls them back inside the window.
    vg::SetAlign(WindowMain, Align::Client, {-13, -13, -13, -13});
    // The caption, close button and size grip are off because the title and bottom bars supply
    // their own.
    WindowMain->SetShowCaption(false);
    WindowMain->SetShowCloseButton(false);
    WindowMain->SetShowSizeGrip(false);
    WindowMain->SetTextBold(true);
    WindowMain->SetFill({ColorFromText("#FF000000"), ColorFromText("#FF1B0E0E")});
    WindowMain->SetStroke({ColorFromText("#FFB70F0F"), ColorFromText("#FFFFFFFF")});

    // Qt stacks later siblings above earlier ones, so this order decides overlaps among
    // WindowMain's children: the popups and the music panel, made last, lie above the bars and the
    // client area.
    BuildTitleBar();
    BuildBottomBar();
    BuildClientArea();
    BuildPopups();
    BuildMusicPanel();

    BuildDialogs();
    // The timer is neither connected nor started here; BindHandlers connects it.
    tmr1 = new QTimer(this);
    // QTimer counts in milliseconds, so this is half a second.
    tmr1->setInterval(500);
}

void TFormMain::BuildDialogs()
{
    // Qt's own dialogs, the same on every desktop.
    dlgOpen1 = Named(new QFileDialog(this), "dlgOpen1");
    dlgOpen1->setOption(QFileDialog::DontUseNativeDialog);
    // ExistingFile lets the open dialog accept only a file that already exists.
    dlgOpen1->setFileMode(QFileDialog::ExistingFile);
    dlgOpen1->setNameFilter(QStringLiteral("All (*.jpg *.jpeg *.bmp *.png *.tif *.tiff)"));
    dlgSave1 = Named(new QFileDialog(this), "dlgSave1");
    dlgSave1->setOption(QFileDialog::DontUseNativeDialog);
    // With this option an existing file is replaced without asking; the default suffix adds .jpg
    // to a name typed without one.
    dlgSave1->setOption(QFileDialog::DontConfirmOverwrite);
    dlgSave1->setAcceptMode(QFileDialog::AcceptSave);
    dlgSave1->setNameFilter(QStringLiteral("jpg (*.jpg)"));
    dlgSave1->setDefaultSuffix(QStringLiteral("jpg"));
    // The dialogs show the program folder, where the catalogues are written
    // while they list it: they must describe its files without opening them.
    for (QFileDialog* dialog : {dlgOpen1, dlgSave1})
        dialog->setIconProvider(&vg::FileIconsByName::Shared());
    // The dialogs are kept for the next use: a completion list still open
    // when a typed name is accepted would otherwise stay on screen after the
    // dialog and take the next click.
    for (QFileDialog* dialog : {dlgOpen1, dlgSave1}) {
        // Using the dialog as the context object ties the connection's lifetime to the dialog.
        connect(dialog, &QDialog::finished, dialog, [dialog] {
            // Every line edit in the dialog is checked, and only those that have a completer have
            // a popup to hide.
            for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
                if (QCompleter* completer = edit->completer()) completer->popup()->hide();
        });
    }
}

void TFormMain::BuildTitleBar()
{
    ToolTop = Named(new vg::HudPanel(WindowMain), "ToolTop");
    // Only the height of 62 is given; the Top alignment and its side padding set the position and
    // width.
    ToolTop->resize(ToolTop->width(), 62);
    vg::SetAlign(ToolTop, Align::Top, {13, 13, 13, 0});
    vg::SetStyleLookup(ToolTop, QStringLiteral("ToolTopStyle1"));
    // The window has no system caption, so the bar is what moves it.
    ToolTop->SetDragsWindow(true);

    // The five right-anchored buttons form a row from x 1150 to 1258 (skin 1150, add 1172,
    // minimise 1196, maximise 1220, exit 1240), ending 5 short of the bar's 1263 at the starting
    // size.
    BtnExit = TitleButton(ToolTop, "BtnExit", QStringLiteral("X"), QStringLiteral("退出"),
                          {1240, 5, 18, 20}, nullptr);
    BtnMaxMin = TitleButton(ToolTop, "BtnMaxMin", QStringLiteral("口"), QStringLiteral("最大化"),
                            {1220, 5, 18, 20}, "BtnMaxMinStyle1");
    MyLogo = Named(new vg::Path(ToolTop, LogoPath()), "MyLogo");
    vg::SetBounds(MyLogo, 5, 5, 66, 20);
    vg::SetOpacity(MyLogo, 0.5);
    // With hit testing off, clicks on the logo fall through to the bar, so the logo still drags
    // the window.
    vg::SetHitTest(MyLogo, false);
    BtnAddLocalPic = TitleButton(ToolTop, "BtnAddLocalPic", QStringLiteral("▼"),
                                 QStringLiteral("添加本地图片"), {1172, 5, 21, 20},
                                 "BtnAddLocalPicStyle1");
    BtnSkn = TitleButton(ToolTop, "BtnSkn", QStringLiteral("★"), QStringLiteral("皮肤"),
                         {1150, 5, 21, 20}, "BtnSknStyle1");
    // It is not anchored, so unlike the right-hand buttons it stays beside the logo, which ends at
    // x 71.
    BtnAbout = Named(new vg::Button(ToolTop, QStringLiteral("...")), "BtnAbout");
    BtnAbout->SetHint(QStringLiteral("关于"));
    BtnAbout->SetShowHint(false);
    vg::SetBounds(BtnAbout, 80, 7, 24, 16);
    BtnMin = TitleButton(ToolTop, "BtnMin", QStringLiteral("－"), QStringLiteral("最小化"),
                         {1196, 5, 21, 20}, "BtnMinStyle1");
    // Unseen (no size) but able to take the keyboard focus.
    TextBox1 = Named(new vg::TextBox(ToolTop), "TextBox1");
    vg::SetBounds(TextBox1, 457, 18, 0, 0);
}

void TFormMain::BuildBottomBar()
{
    ToolBottom = Named(new vg::HudPanel(WindowMain), "ToolBottom");
    ToolBottom->resize(ToolBottom->width(), 35);
    vg::SetAlign(ToolBottom, Align::Bottom, {13, 0, 13, 13});
    // The bottom bar shares the top bar's style lookup name, so a skin styles both alike.
    vg::SetStyleLookup(ToolBottom, QStringLiteral("ToolTopStyle1"));

    StatusText = Named(new vg::Text(ToolBottom), "StatusText");
    vg::SetAlign(StatusText, Align::Client, {80, 0, 0, 0});
    StatusText->SetHorzAlign(vg::TextAlign::Near);
    StatusText->SetFill(ColorFromText("#FFD6670F"));

    TextParentBottom = Named(new vg::Text(ToolBottom), "TextParentBottom");
    TextParentBottom->resize(205, TextParentBottom->height());
    // Right alignment keeps this 205-wide strip at the bar's right end, where it holds the music
    // icon and the size grip.
    vg::SetAlign(TextParentBottom, Align::Right);

    ImageMusic = Named(new vg::Image(TextParentBottom), "ImageMusic");
    ImageMusic->SetImage(MusicImage());
    // 205 - 21 - 26 - 6 = 152 puts the icon 6 left of the grip, which starts at 184; 35 - 25 - 5 =
    // 5 leaves 5 below the icon inside the 35-high bar.
    vg::SetBounds(ImageMusic, 205 - 21 - 26 - 6, 35 - 25 - 5, 26, 25);
    vg::SetAnchors(ImageMusic, BottomRight);
    ImageMusic->hide();
    // Turns the icon from 0 to 720, two full turns, over 3.0; the animation is created here but
    // not started.
    FloatAnimation1 = new vg::FloatAnimation(ImageMusic, vg::FloatProperty::RotateAngle, 0, 720, 3.0);
    FloatAnimation1->setObjectName(QStringLiteral("FloatAnimation1"));

    SizeGrip1 = Named(new vg::SizeGrip(TextParentBottom), "SizeGrip1");
    // At (184, 11) with size 21 by 24, the grip fills the strip's bottom-right corner exactly: 184
    // + 21 = 205 and 11 + 24 = 35.
    vg::SetBounds(SizeGrip1, 205 - 21, 35 - 24, 21, 24);
    vg::SetAnchors(SizeGrip1, BottomRight);
}

void TFormMain::BuildClientArea()
{
    PanelClient = Named(new vg::HudPanel(WindowMain), "PanelClient");
    vg::SetBounds(PanelClient, 13, 306, 1221, 341);
    vg::SetStyleLookup(PanelClient, QStringLiteral("PanelClientStyle1"));
    // With hit testing off, the backdrop never takes clicks meant for what lies over it.
    vg::SetHitTest(PanelClient, false);
    // A backdrop laid down for the starting size: it keeps its place when the
    // window shrinks and then reaches over the bottom bar. It lies beneath
    // the bars and the client area, so that a skin giving it a look never
    // covers their controls.
    PanelClient->lower();

    PanelParent = Named(new vg::Panel(WindowMain), "PanelParent");
    vg::SetAlign(PanelParent, Align::Client, ClientPadding);

    ToolLeft = Named(new vg::FramedVertScrollBox(PanelParent), "ToolLeft");
    ToolLeft->resize(203, ToolLeft->height());
    // The scroll box is 203 wide and sits at the client area's left side, with 10 of left padding.
    vg::SetAlign(ToolLeft, Align::Left, {10, 0, 0, 0});
    vg::SetStyleLookup(ToolLeft, QStringLiteral("framedscrollboxstyle"));

    PanelImage = Named(new vg::Panel(PanelParent), "PanelImage");
    vg::SetAlign(PanelImage, Align::Client);

    HorzImageListBox1 = Named(new vg::HorzImageListBox(PanelImage), "HorzImageListBox1");
    // A 74-high strip along the bottom of PanelImage with items 110 wide; Panel1, aligned to the
    // client area after it, takes the space above.
    HorzImageListBox1->resize(HorzImageListBox1->width(), 74);
    HorzImageListBox1->SetItemWidth(110);
    vg::SetAlign(HorzImageListBox1, Align::Bottom);
    vg::SetStyleLookup(HorzImageListBox1, QStringLiteral("ListBoxStyle"));

    Panel1 = Named(new vg::Panel(PanelImage), "Panel1");
    vg::SetAlign(Panel1, Align::Client);
    BuildViewer();
}

void TFormMain::BuildViewer()
{
    ImageViewer1 = Named(new vg::ImageViewer(Panel1), "ImageViewer1");
    vg::SetAlign(ImageViewer1, Align::Client, ViewerPadding);
    vg::SetStyleLookup(ImageViewer1, QStringLiteral("framedscrollboxstyle"));

    // The viewer's menu is placed over the viewer but belongs to the window's
    // top, so that it stands above the arrows and the description panel.
    PopMsgMenu = Named(new vg::MessagePopup(WindowMain), "PopMsgMenu");
    PopMsgMenu->SetPlacementArea(ImageViewer1);
    PopMsgMenu->resize(115, 45);
    PopMsgMenu->SetPlacement(vg::MessagePopup::Placement::MouseCenter);
    vgbtnBtnMenuDesk = Named(new vg::Button(PopMsgMenu, QStringLiteral("设为桌面")), "vgbtnBtnMenuDesk");
    vg::SetBounds(vgbtnBtnMenuDesk, 16, 33, 80, 22);
    vgbtnBtnMenuDesk->hide();
    vgbtnBtnMenuSave = Named(new vg::Button(PopMsgMenu, QStringLiteral("另存为...")), "vgbtnBtnMenuSave");
    vg::SetBounds(vgbtnBtnMenuSave, 16, 5, 80, 22);

    AniIndicator1 = Named(new vg::AniIndicator(Panel1), "AniIndicator1");
    AniIndicator1->resize(50, 50);
    // Centre alignment keeps the 50 by 50 indicator in the middle of Panel1 at any size; it starts
    // hidden.
    vg::SetAlign(AniIndicator1, Align::Center);
    AniIndicator1->hide();

    ScrollArrowLeft1 = Named(new vg::ScrollArrow(Panel1, vg::ScrollArrow::Direction::Left), "ScrollArrowLeft1");
    ScrollArrowLeft1->resize(30, ScrollArrowLeft1->height());
    ScrollArrowRight1 = Named(new vg::ScrollArrow(Panel1, vg::ScrollArrow::Direction::Right), "ScrollArrowRight1");
    ScrollArrowRight1->resize(30, ScrollArrowRight1->height());

    PanelText = Named(new vg::Panel(Panel1), "PanelText");
    // Half opacity, with hit testing off on both the panel and its text, lets the description lie
    // over the picture without hiding it or blocking clicks.
    vg::SetOpacity(PanelText, 0.5);
    vg::SetHitTest(PanelText, false);
    PanelText->hide();
    ImageText = Named(new vg::Text(PanelText), "ImageText");
    vg::SetAlign(ImageText, Align::Client);
    vg::SetHitTest(ImageText, false);
    ImageText->SetFill(ColorFromText("#FFF5E3E8"));
    ImageText->SetFontSize(14);
    ImageText->SetWordWrap(true);
}

void TFormMain::SetFullScreenLayout(bool fullScreen)
{
    // With the bars hidden the client area would reach into the frame's
    // margin beyond the window's top and bottom, and the viewer's right
    // margin would leave a strip of the frame: in full screen the viewer
    // takes exactly the window.
    vg::SetAlign(PanelParent, Align::Client,
                 fullScreen ? vg::Padding{FrameOverhang, FrameOverhang, FrameOverhang, FrameOverhang}
                            : ClientPadding);
    // An empty Padding gives the viewer all of Panel1.
    vg::SetAlign(ImageViewer1, Align::Client, fullScreen ? vg::Padding{} : ViewerPadding);
}

void TFormMain::BuildPopups()
{
    MessagePopup1 = Named(new vg::MessagePopup(WindowMain), "MessagePopup1");
    MessagePopup1->resize(369, 200);
    MessagePopup1->SetPlacement(vg::MessagePopup::Placement::BottomCenter);
    // The popups take the second style set rather than the scene's first.
    MessagePopup1->SetStyle(&vgrsrcs2);
    PoupMessageText = Named(new vg::Text(MessagePopup1, QStringLiteral("你好：")), "PoupMessageText");
    // The text spans x 30 to 337 and y 7 to 147 of the 369 by 200 popup; the button below it runs
    // from y 152 to 178 and from x 251 to 316, ending under the text's right side.
    vg::SetBounds(PoupMessageText, 30, 7, 307, 140);
    PoupMessageText->SetFill({ColorFromText("#FFF5D31D"), ColorFromText("#FFFCCBCB")});
    PoupMessageText->SetFontSize(14);
    PoupMessageText->SetHorzAlign(vg::TextAlign::Near);
    PoupMessageText->SetVertAlign(vg::TextAlign::Near);
    PoupMessageText->SetWordWrap(true);
    Button1 = Named(new vg::Button(MessagePopup1, QStringLiteral("确定")), "Button1");
    vg::SetBounds(Button1, 251, 152, 65, 26);

    MessagePopupSkn = Named(new vg::MessagePopup(WindowMain), "MessagePopupSkn");
    MessagePopupSkn->resize(242, 181);
    MessagePopupSkn->SetPlacement(vg::MessagePopup::Placement::Mouse);
    MessagePopupSkn->SetPlacementRect(QMargins(100, 0, 0, 0));
    MessagePopupSkn->SetStyle(&vgrsrcs2);
    vg::SetStyleLookup(MessagePopupSkn, QStringLiteral("MessagePopupSknStyle1"));
    vg::SetOpacity(MessagePopupSkn, 0.7);
    ListBoxSkn = Named(new vg::ListBox(MessagePopupSkn), "ListBoxSkn");
    // With 20 of padding the list gets 202 of the popup's 242 width, enough for three 60-wide
    // columns (180).
    vg::SetAlign(ListBoxSkn, Align::Client, {20, 20, 20, 20});
    ListBoxSkn->SetColumns(3);
    ListBoxSkn->SetItemSize({60, 60});
    BtnClosePop = Named(new vg::Button(MessagePopupSkn, QStringLiteral("x")), "BtnClosePop");
    // 211 + 15 = 226 leaves 16 to the popup's right edge, and top-right anchoring keeps that gap
    // if the popup resizes.
    vg::SetBounds(BtnClosePop, 211, 2, 15, 15);
    vg::SetAnchors(BtnClosePop, TopRight);
}

void TFormMain::BuildMusicPanel()
{
    PanelMusic = Named(new vg::Panel(WindowMain), "PanelMusic");
    // The bounds are fixed in WindowMain's coordinates and not anchored: at the starting size the
    // panel spans x 1091 to 1266 and y 595 to 637, and it starts hidden.
    vg::SetBounds(PanelMusic, 1091, 595, 175, 42);
    PanelMusic->hide();
    PathSound = Named(new vg::Path(PanelMusic, SpeakerPath()), "PathSound");
    vg::SetBounds(PathSound, 26, 11, 14, 21);
    // The speaker starts in the sound-on colour.
    PathSound->SetFill(ColorFromText(SoundOnColour));
    TrackBarMusic = Named(new vg::TrackBar(PanelMusic), "TrackBarMusic");
    TrackBarMusic->SetRange(0, 100);
    vg::SetBounds(TrackBarMusic, 46, 12, 111, 18);
}

void TFormMain::BindHandlers()
{
    // BindHandlers reads every control built above and tmr1, so it has to run after BuildScene.
    connect(BtnExit, &QPushButton::clicked, this, &TFormMain::BtnExitClick);
    connect(BtnMaxMin, &QPushButton::clicked, this, &TFormMain::BtnMaxMinClick);
    connect(BtnMin, &QPushButton::clicked, this, &TFormMain::BtnMinClick);
    connect(BtnSkn, &QPushButton::clicked, this, &TFormMain::BtnSknClick);
    connect(BtnAbout, &QPushButton::clicked, this, &TFormMain::BtnAboutClick);
    connect(BtnClosePop, &QPushButton::clicked, this, &TFormMain::BtnClosePopClick);
    connect(Button1, &QPushButton::clicked, this, &TFormMain::Button1Click);
    // The popup and the list both send KeyDown to one handler, so keys reach it whether the popup
    // or the list has focus.
    connect(MessagePopupSkn, &vg::MessagePopup::KeyDown, this, &TFormMain::ListBoxSknKeyDown);
    connect(ListBoxSkn, &vg::ListBox::KeyDown, this, &TFormMain::ListBoxSknKeyDown);
    connect(tmr1, &QTimer::timeout, this, &TFormMain::tmr1Timer);
    BindViewerHandlers();
    BindMusicHandlers();
}
