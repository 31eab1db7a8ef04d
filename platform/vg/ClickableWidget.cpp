/*
 * Feeds presses and releases to one ClickTracker and calls the overridable Clicked for each
 * completed click.
 */
#include "ClickableWidget.h"

namespace vg {

void ClickableWidget::mousePressEvent(QMouseEvent* event)
{
    click_.Press(event);
}

void ClickableWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (click_.Release(this, event)) Clicked();
}

} // namespace vg
