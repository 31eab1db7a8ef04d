#include "Panel.h"

#include "Visual.h"

#include <QMouseEvent>
#include <QPainter>

namespace vg {

Panel::Panel(QWidget* parent) : QWidget(parent) {}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintStyledBackground(this, painter);
}

void Panel::mousePressEvent(QMouseEvent* event)
{
    click_.Press(event);
}

void Panel::mouseReleaseEvent(QMouseEvent* event)
{
    if (click_.Release(this, event)) emit Click();
}

} // namespace vg
