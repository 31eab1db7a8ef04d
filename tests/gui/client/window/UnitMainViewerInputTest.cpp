// The picture area's mouse and keys on the real widgets: the click that
// waits out a double click, the menu, the arrows, full screen, Esc, the
// space bar and the focus of the hidden text box.
#include "ViewerFixture.h"

#include "platform/vg/Button.h"
#include "platform/vg/FramedVertScrollBox.h"
#include "platform/vg/HorzImageListBox.h"
#include "platform/vg/HudPanel.h"
#include "platform/vg/ImageViewer.h"
#include "platform/vg/MessagePopup.h"
#include "platform/vg/Panel.h"
#include "platform/vg/ScrollArrow.h"
#include "platform/vg/TextBox.h"
#include "platform/vg/Visual.h"

#include <QApplication>
#include <QCursor>
#include <QPushButton>
#include <QWindow>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using guitest::Click;
using guitest::DoubleClickTime;
using guitest::RunLoopUntil;
using guitest::SecondClickOfADouble;
using guitest::SendMouse;
using Viewer = guitest::ViewerTest;

// ---- Clicks and double clicks ------------------------------------------------------

TEST_F(Viewer, ASingleClickStepsJustAfterTheDoubleClickTimeLessThreeHundred)
{
    DoubleClickTime interval(500);
    auto f = ShownForm();
    Fill(*f, 3, 0);
    // The viewer and the left toolbar's content are both checked, so a click on either one must
    // take the same delayed single-click path and step the strip by exactly one.
    for (QWidget* target : {static_cast<QWidget*>(f->ImageViewer1), f->ToolLeft->Content()}) {
        SCOPED_TRACE(target->objectName().toStdString());
        const int before = f->HorzImageListBox1->SelectedIndex();
        QElapsedTimer clock;
        qint64 steppedAfter = -1;
        // The lambda records when the strip's Change fires, measured from the click. It captures
        // `clock` and `steppedAfter` by reference, so it is disconnected before they go out of
        // scope at the end of each loop pass.
        auto connection = QObject::connect(f->HorzImageListBox1, &vg::HorzImageListBox::Change,
                                           [&] { steppedAfter = clock.elapsed(); });
        clock.start();
        // The index is checked straight after this call, so the check relies on `Click` having run
        // the event loop past the pending single-click delay.
        Click(target, Qt::LeftButton, QPoint(5, 150));
        QObject::disconnect(connection);
        EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), before + 1);
        // With a 500 ms double-click time, the step comes at 500 − 300 = 200 ms at the earliest. A
        // step that fired on release, before any second click could arrive, would fail here.
        EXPECT_GE(steppedAfter, 200);
        EXPECT_FALSE(f->FullScreen);
    }
}

TEST_F(Viewer, ADoubleClickTogglesFullScreenAndDoesNotStep)
{
    // A 1000 ms interval leaves plenty of margin for the second click, which follows 50 ms after
    // the first.
    DoubleClickTime interval(1000);
    auto f = ShownForm();
    Fill(*f, 3, 0);
    // The second click is scheduled before the first is sent. It fires while `Click` is still
    // running the event loop, so the two clicks together form a double click.
    QTimer::singleShot(50, [&] { SecondClickOfADouble(f->ImageViewer1); });
    QSignalSpy changes(f->HorzImageListBox1, &vg::HorzImageListBox::Change);
    Click(f->ImageViewer1);
    EXPECT_TRUE(f->FullScreen);
    EXPECT_EQ(changes.count(), 0);
    // Its second release was no click: nothing steps later either.
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), 0);
}

TEST_F(Viewer, AClickClosesThePopupsAndTheVolumePanelEvenOnAnEmptyStrip)
{
    auto f = ShownForm();
    // The popups must close on either path: a real click on the strip, which is empty because
    // `Fill` was never called, or a direct call to the viewer's click handler.
    for (bool onStrip : {false, true}) {
        SCOPED_TRACE(onStrip ? "strip" : "viewer");
        // All three overlays are opened again on each pass, so the second pass does not pass just
        // because the first pass already closed them.
        f->MessagePopupSkn->Popup();
        f->PopMsgMenu->Popup();
        f->PanelMusic->show();
        if (onStrip)
            Click(f->HorzImageListBox1, Qt::LeftButton, QPoint(5, 5));
        else
            f->ImageViewer1Click();
        EXPECT_FALSE(f->MessagePopupSkn->IsOpen());
        EXPECT_FALSE(f->PopMsgMenu->IsOpen());
        EXPECT_TRUE(f->PanelMusic->isHidden());
    }
}

TEST_F(Viewer, TheRightButtonOpensAndClosesTheMenu)
{
    auto f = ShownForm();
    // The labels are checked before the menu first opens, so they are set when the window is
    // built.
    EXPECT_EQ(f->vgbtnBtnMenuSave->text(), QStringLiteral("另存为..."));
    EXPECT_EQ(f->vgbtnBtnMenuDesk->text(), QStringLiteral("设为桌面"));
    // In the viewer, the desktop entry is hidden and the save entry is shown.
    SendMouse(f->ImageViewer1, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_TRUE(f->PopMsgMenu->IsOpen());
    EXPECT_TRUE(f->vgbtnBtnMenuDesk->isHidden());
    EXPECT_FALSE(f->vgbtnBtnMenuSave->isHidden());
    // A second right press closes the menu again, which shows the right button toggles it. A
    // middle press must not open it.
    SendMouse(f->ImageViewer1, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_FALSE(f->PopMsgMenu->IsOpen());
    SendMouse(f->ImageViewer1, QEvent::MouseButtonPress, Qt::MiddleButton);
    EXPECT_FALSE(f->PopMsgMenu->IsOpen());
}

// Real pointer input through the window near both edges of the viewer: the
// menu opens centred on the pointer, over the arrow of that edge, stays above
// it, and every click on the menu stays on the menu.
TEST_F(Viewer, TheMenuStandsAboveTheArrowsAndTakesEveryClickOnItself)
{
    // With 400 ms, a single click's step would come after about 400 − 300 = 100 ms. The 250 ms
    // waits below are long enough to catch any such step.
    DoubleClickTime interval(400);
    auto f = ShownForm();
    // The selection starts at 1, not 0, so a step in either direction would change the index the
    // checks compare against.
    Fill(*f, 3, 1);
    QWindow* window = f->windowHandle();
    ASSERT_NE(window, nullptr);
    QSignalSpy saves(f->vgbtnBtnMenuSave, &QPushButton::clicked);
    // `inWindow` turns a widget-local point into form coordinates, the space that `clickAt`
    // expects.
    const auto inWindow = [&](QWidget* w, QPoint at) { return w->mapTo(f.get(), at); };
    // The real cursor is moved first so that hover and enter handling sees the pointer at the
    // click point. Clicking through the `QWindow` lets Qt pick whichever widget lies on top there.
    const auto clickAt = [&](Qt::MouseButton button, QPoint at) {
        QCursor::setPos(f->mapToGlobal(at));
        QTest::mouseClick(window, button, {}, at);
    };
    const int viewerWidth = f->ImageViewer1->width();
    const int middle = f->ImageViewer1->height() / 2;
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "left edge" : "right edge");
        vg::ScrollArrow* arrow = left ? f->ScrollArrowLeft1 : f->ScrollArrowRight1;
        // The right click lands 40 px in from the chosen edge, at mid-height. Because the menu is
        // centred on the pointer, it overlaps that edge's arrow.
        clickAt(Qt::RightButton, inWindow(f->ImageViewer1, QPoint(left ? 40 : viewerWidth - 40, middle)));
        ASSERT_TRUE(f->PopMsgMenu->IsOpen());
        const QRect menu(inWindow(f->PopMsgMenu, QPoint(0, 0)), f->PopMsgMenu->size());
        const QRect overArrow = menu & QRect(inWindow(arrow, QPoint(0, 0)), arrow->size());
        ASSERT_FALSE(overArrow.isEmpty()) << "the menu is pushed over the arrow";
        const QRect save(inWindow(f->vgbtnBtnMenuSave, QPoint(0, 0)), f->vgbtnBtnMenuSave->size());

        // The margin, over the arrow and over the viewer: the menu stays open
        // and nothing steps, also once a double click could no longer follow.
        const QPoint marginOverArrow(left ? menu.left() + 3 : menu.right() - 3, menu.bottom() - 3);
        const QPoint marginOverViewer(menu.center().x(), menu.bottom() - 3);
        // A point in the menu's margin, 3 px inside its bottom edge, is tried once over the arrow
        // and once over the viewer. Neither may reach the widget underneath.
        for (const QPoint at : {marginOverArrow, marginOverViewer}) {
            clickAt(Qt::LeftButton, at);
            RunLoopUntil([] { return false; }, std::chrono::milliseconds(250));
            EXPECT_TRUE(f->PopMsgMenu->IsOpen());
            EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), 1);
            EXPECT_EQ(f->FullScreen, false);
        }

        // The entry's part over the arrow is the entry: its dialog runs
        // (cancelled here), the menu closes and the picture stays.
        const QRect saveOverArrow = save & overArrow;
        ASSERT_FALSE(saveOverArrow.isEmpty());
        // An empty answer cancels the save dialog, so the click runs the entry without writing a
        // file.
        guitest::AnswerDialog(f->dlgSave1, "");
        clickAt(Qt::LeftButton, saveOverArrow.center());
        RunLoopUntil([] { return false; }, std::chrono::milliseconds(250));
        // The spy counts across both loop passes, so the total is 1 after the left edge and 2
        // after the right edge.
        EXPECT_EQ(saves.count(), left ? 1 : 2);
        EXPECT_FALSE(f->PopMsgMenu->IsOpen());
        EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), 1);
    }
}

TEST_F(Viewer, TheArrowsShowUnderThePointer)
{
    auto f = ShownForm();
    for (vg::ScrollArrow* arrow : {f->ScrollArrowLeft1, f->ScrollArrowRight1}) {
        // The arrows are invisible at rest. Entering one sets its opacity to 0.3, and leaving it
        // returns the opacity to 0.
        EXPECT_EQ(vg::Opacity(arrow), 0);
        QEnterEvent enter(QPointF(5, 5), arrow->mapToGlobal(QPointF(5, 5)), arrow->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(arrow, &enter);
        EXPECT_DOUBLE_EQ(vg::Opacity(arrow), 0.3);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(arrow, &leave);
        EXPECT_EQ(vg::Opacity(arrow), 0);
    }
}

TEST_F(Viewer, TheArrowsStepWithoutWrapOnARealClick)
{
    auto f = ShownForm();
    Fill(*f, 2, 0);
    // The list holds two items and starts at 0. The left arrow must not wrap to the last item, and
    // the right arrow moves to 1.
    Click(f->ScrollArrowLeft1, Qt::LeftButton, QPoint(5, 5));
    EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), 0);
    Click(f->ScrollArrowRight1, Qt::LeftButton, QPoint(5, 5));
    EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), 1);
}

// ---- Full screen and keys ------------------------------------------------------------

TEST_F(Viewer, FullScreenHidesTheBarsAndLeavingItGivesTheNormalState)
{
    auto f = ShownForm();
    // The window is maximised before entering full screen. Full screen keeps it maximised, but
    // leaving full screen always gives the normal state.
    f->showMaximized();
    f->ImageViewer1DblClick();
    EXPECT_TRUE(f->FullScreen);
    EXPECT_TRUE(f->isMaximized());
    for (QWidget* bar : {static_cast<QWidget*>(f->ToolLeft), static_cast<QWidget*>(f->ToolBottom),
                         static_cast<QWidget*>(f->ToolTop), static_cast<QWidget*>(f->HorzImageListBox1)})
        EXPECT_TRUE(bar->isHidden()) << bar->objectName().toStdString();
    f->ImageViewer1DblClick();
    EXPECT_FALSE(f->FullScreen);
    EXPECT_FALSE(f->isMaximized()); // normal, although it was maximised before
    for (QWidget* bar : {static_cast<QWidget*>(f->ToolLeft), static_cast<QWidget*>(f->ToolBottom),
                         static_cast<QWidget*>(f->ToolTop), static_cast<QWidget*>(f->HorzImageListBox1)})
        EXPECT_FALSE(bar->isHidden()) << bar->objectName().toStdString();
    // After leaving full screen, the `Maximized` flag and the max/min button's hint must agree
    // with the normal state.
    EXPECT_FALSE(f->Maximized);
    EXPECT_EQ(f->BtnMaxMin->Hint(), QStringLiteral("最大化"));
}

TEST_F(Viewer, InFullScreenTheViewerAndItsOverlaysTakeExactlyTheWindow)
{
    auto f = ShownForm();
    const QRect normalViewer = f->ImageViewer1->geometry();
    const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(f.get(), QPoint(0, 0)), w->size()); };
    // Entered and left by a double click, left by Esc too; from the normal
    // and from the maximised state.
    const std::pair<bool, bool> runs[] = {{false, false}, {false, true}, {true, false}};
    for (const auto& [maximised, byEscape] : runs) {
        SCOPED_TRACE(std::to_string(maximised) + std::to_string(byEscape));
        if (maximised) f->showMaximized();
        f->ImageViewer1DblClick();
        ASSERT_TRUE(f->FullScreen);
        // No frame margin beside the picture, nothing beyond the window.
        EXPECT_EQ(inWindow(f->ImageViewer1), f->rect());
        f->PanelText->show();
        // In full screen, the text panel is 80 px tall at the bottom of the window, and each arrow
        // is a 30 px strip at its edge, running the full height.
        EXPECT_EQ(inWindow(f->PanelText), QRect(2, f->height() - 80, f->width(), 80));
        EXPECT_EQ(inWindow(f->ScrollArrowRight1), QRect(f->width() - 30, 0, 30, f->height()));
        EXPECT_EQ(inWindow(f->ScrollArrowLeft1), QRect(0, 0, 30, f->height()));
        if (byEscape)
            f->FormKeyDown(Qt::Key_Escape);
        else
            f->ImageViewer1DblClick();
        ASSERT_FALSE(f->FullScreen);
        // The viewer's normal geometry comes back. The text panel's rectangle is again taken from
        // `Panel1`, 10 px narrower than that panel.
        EXPECT_EQ(f->ImageViewer1->geometry(), normalViewer);
        EXPECT_EQ(f->PanelText->geometry(), QRect(2, f->Panel1->height() - 80, f->Panel1->width() - 10, 80));
        f->PanelText->hide();
    }
}

TEST_F(Viewer, TheOverlaysFollowTheViewerWhenOnlyTheBarsChange)
{
    // As when a maximised window enters full screen: the window keeps its
    // size, the viewer grows.
    auto f = ShownForm();
    const QSize size = f->size();
    for (bool hidden : {true, false}) {
        SCOPED_TRACE(hidden);
        for (QWidget* bar : {static_cast<QWidget*>(f->ToolBottom), static_cast<QWidget*>(f->HorzImageListBox1)})
            bar->setVisible(!hidden);
        ASSERT_EQ(f->size(), size);
        EXPECT_EQ(f->PanelText->geometry(),
                  QRect(2, f->Panel1->height() - 80, f->Panel1->width() - 10, 80));
        EXPECT_EQ(f->ScrollArrowRight1->geometry(),
                  QRect(f->ImageViewer1->width() - 30, 0, 30, f->ImageViewer1->height()));
        EXPECT_EQ(f->ScrollArrowLeft1->height(), f->ImageViewer1->height());
    }
}

TEST_F(Viewer, EscapeThroughTheWindowLeavesFullScreenOnly)
{
    auto f = ShownForm();
    // Esc outside full screen does nothing. Inside full screen, it leaves full screen in the
    // normal state with the bars shown, and a later double click can enter full screen again.
    QTest::keyClick(f->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(f->FullScreen);
    f->ImageViewer1DblClick();
    ASSERT_TRUE(f->FullScreen);
    QTest::keyClick(f->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(f->FullScreen);
    EXPECT_FALSE(f->isMaximized());
    EXPECT_FALSE(f->ToolTop->isHidden());
    EXPECT_FALSE(f->HorzImageListBox1->isHidden());
    f->ImageViewer1DblClick();
    EXPECT_TRUE(f->FullScreen);
}

TEST_F(Viewer, OnePressOfTheSpaceBarIsOneStepAlsoWhenTheTextBoxHasTheFocus)
{
    auto f = ShownForm();
    Fill(*f, 3, 1);
    f->activateWindow();
    QSignalSpy changes(f->HorzImageListBox1, &vg::HorzImageListBox::Change);
    QTest::keyClick(f->windowHandle(), Qt::Key_Space);
    // Space outside full screen never steps.
    EXPECT_EQ(changes.count(), 0); // not in full screen
    f->TextBox1->clear();
    f->ImageViewer1DblClick();
    // Leaving a title-bar button gives the hidden text box the focus.
    QEvent leave(QEvent::Leave);
    // Only a Leave event is sent to one title-bar button. That event alone must move the focus to
    // the hidden text box.
    QApplication::sendEvent(f->BtnSkn, &leave);
    ASSERT_EQ(f->focusWidget(), f->TextBox1);
    QTest::keyClick(f->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(changes.count(), 1);
    // Space steps forward from 1 to 2. Unlike the arrows, the next space press wraps from the last
    // of the three items back to 0.
    EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), 2);
    // On the last thumbnail it wraps.
    QTest::keyClick(f->windowHandle(), Qt::Key_Space);
    EXPECT_EQ(f->HorzImageListBox1->SelectedIndex(), 0);
    EXPECT_TRUE(f->TextBox1->text().isEmpty()); // the presses stopped at the window
}

TEST_F(Viewer, LeavingAnyTitleBarButtonFocusesTheTextBox)
{
    auto f = ShownForm();
    for (vg::Button* button : {f->BtnExit, f->BtnMaxMin, f->BtnAddLocalPic, f->BtnSkn, f->BtnAbout, f->BtnMin}) {
        // The viewer is given a focus policy and the focus on each pass. That way, the check after
        // each button's Leave event proves the focus really moved to the text box.
        f->ImageViewer1->setFocusPolicy(Qt::StrongFocus);
        f->ImageViewer1->setFocus();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        EXPECT_EQ(f->focusWidget(), f->TextBox1) << button->objectName().toStdString();
    }
}
