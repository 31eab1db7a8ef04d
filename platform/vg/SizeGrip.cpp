/*
 * Draws a dotted grip and passes each mouse event to a resize drag of the window, accepting every
 * one.
 */
#include "SizeGrip.h"

#include <QMouseEvent>
#include <QPainter>

namespace vg {

SizeGrip::SizeGrip(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::SizeFDiagCursor);
}

void SizeGrip::paintEvent(QPaintEvent*)
{
    // Three rows of dots in a triangle towards the corner.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::WindowText));
    constexpr double step = 4.0;
    constexpr double dot = 2.0;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col <= row; ++col) {
            // The dots sit on a 4 px grid, 3 px in from the right and bottom edges. Row 2 gives
            // (w-5, h-5), (w-9, h-9), (w-13, h-13); rows 0 and 1 fill in three more dots at and
            // above that diagonal, six in all.
            const double x = width() - 3 - step * col - dot;
            const double y = height() - 3 - step * (2 - row + col) - dot;
            painter.drawEllipse(QRectF(x, y, dot, dot));
        }
    }
}

void SizeGrip::mousePressEvent(QMouseEvent* event)
{
    drag_.Press(this, event);
    // The event is accepted whether or not the drag took it, so it never reaches the parent.
    event->accept();
}

void SizeGrip::mouseMoveEvent(QMouseEvent* event)
{
    drag_.Move(this, event);
    event->accept();
}

void SizeGrip::mouseReleaseEvent(QMouseEvent* event)
{
    drag_.Release(event);
    event->accept();
}

} // namespace vg
