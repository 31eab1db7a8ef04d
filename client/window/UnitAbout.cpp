/*
 * Runs the about box: construction builds its scene, and ShowModal centres it on the main window
 * (or the primary screen when there is none) and then blocks until it closes. Escape closes it.
 */
#include "window/UnitAbout.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

TFormAbout* FormAbout = nullptr;

TFormAbout::TFormAbout(QWidget* mainWindow) : QDialog(mainWindow), mainWindow_(mainWindow)
{
    BuildScene();
}

void TFormAbout::ShowModal()
{
    CenterOnMainWindow();
    exec();
}

void TFormAbout::FormKeyDown(int key)
{
    if (key == Qt::Key_Escape) close();
}

void TFormAbout::keyPressEvent(QKeyEvent* event)
{
    FormKeyDown(event->key());
    // Every key is accepted here, so none reaches the parent window.
    event->accept();
}

void TFormAbout::CenterOnMainWindow()
{
    QRect around;
    if (mainWindow_)
        around = mainWindow_->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        around = screen->geometry();
    // Moves the box so that its centre lies on the centre of the chosen area.
    move(around.center() - QPoint(width() / 2, height() / 2));
}
