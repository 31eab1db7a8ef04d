/*
 * Press remembers whether the left button went down; Release counts a click only then and inside
 * the widget's rect, and always clears that memory.
 */
#include "ClickTracker.h"

#include <QMouseEvent>
#include <QWidget>

namespace vg {

void ClickTracker::Press(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

bool ClickTracker::Release(const QWidget* w, QMouseEvent* event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       w->rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    return click;
}

} // namespace vg
