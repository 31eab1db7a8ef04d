/*
 * Passes the panel's mouse events to a move drag, handing it presses only when the panel drags its
 * window; moves the drag does not take go on to Panel.
 */
#include "HudPanel.h"

#include <QMouseEvent>

namespace vg {

HudPanel::HudPanel(QWidget* parent) : Panel(parent) {}

void HudPanel::mousePressEvent(QMouseEvent* event)
{
    if (dragsWindow_) drag_.Press(this, event);
    Panel::mousePressEvent(event);
}

void HudPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!drag_.Move(this, event)) Panel::mouseMoveEvent(event);
}

void HudPanel::mouseReleaseEvent(QMouseEvent* event)
{
    drag_.Release(event);
    Panel::mouseReleaseEvent(event);
}

} // namespace vg
