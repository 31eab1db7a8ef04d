/*
 * Builds the updater's waiting window in code: a frameless, translucent window centred on the
 * primary screen. It holds a scene whose root carries a panel with a busy indicator and a wrapped
 * message. The constructor builds the whole scene before it starts the worker thread.
 */
#include "UnitMain.h"

#include "platform/Thread.h"
#include "platform/vg/Align.h"
#include "platform/vg/AniIndicator.h"
#include "platform/vg/HudWindow.h"
#include "platform/vg/Scene.h"
#include "platform/vg/Text.h"
#include "platform/vg/Visual.h"

#include <QGuiApplication>
#include <QScreen>

TFormMain* FormMain = nullptr;

namespace {

// Window size in pixels, used both for resizing and for centring.
constexpr int Width = 430;
constexpr int Height = 214;

// Sets the Qt object name and hands the widget back, so each widget can be created and named in
// one assignment.
template <class T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

TFormMain::TFormMain(UpdateTiming timing)
{
    BuildScene();
    platform::Thread::Create<UpdateThread>(timing);
}

void TFormMain::BuildScene()
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The scene is transparent: the window shows only what the frame draws.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("程序升级"));
    setFont(vg::SongFont(12));
    resize(Width, Height);
    // With no primary screen the window stays wherever Qt places it. Example: on a 1920x1080
    // screen at the origin, x = (1920-430)/2 = 745 and y = (1080-214)/2 = 433.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        move(desktop.x() + (desktop.width() - Width) / 2, desktop.y() + (desktop.height() - Height) / 2);
    }

    vgScene1 = Named(new vg::Scene(this), "vgScene1");
    Root1 = Named(new QWidget(vgScene1), "Root1");
    vg::SetAlign(Root1, vg::Align::Contents);
    vg::SetHitTest(Root1, false);

    HudWindow1 = Named(new vg::HudWindow(Root1), "HudWindow1");
    vg::SetAlign(HudWindow1, vg::Align::Client);
    vg::SetHitTest(HudWindow1, false);
    HudWindow1->SetShowCloseButton(false);
    HudWindow1->SetShowSizeGrip(false);
    HudWindow1->SetText(QStringLiteral("Qorim程序升级"));
    HudWindow1->SetTextBold(true);
    HudWindow1->SetFill({vg::ColorFromText("#FF2E6AE1"), vg::ColorFromText("#FFFBF9D6")});

    AniIndicator1 = Named(new vg::AniIndicator(HudWindow1), "AniIndicator1");
    vg::SetBounds(AniIndicator1, 45, 82, 50, 50);
    AniIndicator1->SetAnimationEnabled(true);

    Text1 = Named(new vg::Text(HudWindow1, QStringLiteral("正在升级程序，很快就完成，请稍等...")),
                  "Text1");
    vg::SetBounds(Text1, 130, 85, 265, 50);
    Text1->setFont(vg::SongFont(19, true));
    // Wrapping lets the message use both lines of its 50-pixel-high box.
    Text1->SetWordWrap(true);
    Text1->SetFill({vg::ColorFromText("#FF07104B"), vg::ColorFromText("#FFBE4105")});
}
