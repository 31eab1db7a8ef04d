/*
 * Paints a styled background with a chevron on top. Mouse presses and releases go through a click
 * tracker, and the pointer entering or leaving is reported as signals.
 */
#include "ScrollArrow.h"

#include "Visual.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vg {

ScrollArrow::ScrollArrow(QWidget* parent, Direction direction)
    : QWidget(parent), direction_(direction)
{
    setCursor(Qt::PointingHandCursor);
}

void ScrollArrow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintStyledBackground(this, painter);
    const double w = width();
    const double mid = height() / 2.0;
    // The chevron's half height is capped at 24 px: a 40 px wide arrow gives min(24, 24), so the
    // chevron is 48 px tall.
    const double half = std::min(w * 0.6, 24.0);
    QPainterPath chevron;
    const bool left = direction_ == Direction::Left;
    // A left arrow runs from 70% of the width to its point at 30%; a right arrow mirrors that.
    chevron.moveTo(left ? w * 0.7 : w * 0.3, mid - half);
    chevron.lineTo(left ? w * 0.3 : w * 0.7, mid);
    chevron.lineTo(left ? w * 0.7 : w * 0.3, mid + half);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 3, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.drawPath(chevron);
}

void ScrollArrow::mousePressEvent(QMouseEvent* event)
{
    click_.Press(event);
}

void ScrollArrow::mouseReleaseEvent(QMouseEvent* event)
{
    // Click is emitted only when the tracker accepts the release as ending the press it recorded.
    if (click_.Release(this, event)) emit Click();
}

void ScrollArrow::enterEvent(QEnterEvent* event)
{
    // The base handler runs first, so the signal comes after Qt's own enter handling.
    QWidget::enterEvent(event);
    emit MouseEnter();
}

void ScrollArrow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    emit MouseLeave();
}

} // namespace vg
