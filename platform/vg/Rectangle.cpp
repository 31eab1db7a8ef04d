/*
 * Fills the whole widget with a two-colour vertical gradient, or one colour when both match.
 */
#include "Rectangle.h"

#include <QPainter>

namespace vg {

Rectangle::Rectangle(QWidget* parent) : QWidget(parent) {}

void Rectangle::SetFill(const Gradient& gradient)
{
    fill_ = gradient;
    update();
}

void Rectangle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), GradientBrush(fill_, rect()));
}

} // namespace vg
