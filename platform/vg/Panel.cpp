/*
 * Paints a panel with only the background and border the style set gives it.
 */
#include "Panel.h"

#include "Visual.h"

#include <QMouseEvent>
#include <QPainter>

namespace vg {

Panel::Panel(QWidget* parent) : ClickableWidget(parent) {}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintStyledBackground(this, painter);
}

} // namespace vg
