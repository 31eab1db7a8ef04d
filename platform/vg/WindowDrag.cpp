/*
 * Moves or resizes the window from a child widget. A left press first asks the platform for a
 * system move or resize; only when that fails are the start point, position and size recorded, and
 * later moves follow the pointer.
 */
#include "WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace vg {

bool WindowDrag::Press(QWidget* from, QMouseEvent* event)
{
    // A press with any other button returns false, leaving the event to the caller.
    if (event->button() != Qt::LeftButton) return false;
    QWidget* window = from->window();
    // A maximised window keeps its place and size.
    if (window->isMaximized() || window->isFullScreen()) return true;
    if (QWindow* handle = window->windowHandle()) {
        const bool system = kind_ == Kind::Move
                                ? handle->startSystemMove()
                                : handle->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
        // When the system drag starts, active_ stays false, so Move and Release return false for
        // the rest of that drag.
        if (system) return true;
    }
    active_ = true;
    pressGlobal_ = event->globalPosition().toPoint();
    startPos_ = window->pos();
    startSize_ = window->size();
    return true;
}

bool WindowDrag::Move(QWidget* from, QMouseEvent* event)
{
    if (!active_) return false;
    QWidget* window = from->window();
    // Pressed at (100, 100) and now at (130, 90), delta is (30, -10): a 400x300 window resizes to
    // 430x290.
    const QPoint delta = event->globalPosition().toPoint() - pressGlobal_;
    if (kind_ == Kind::Move)
        window->move(startPos_ + delta);
    else
        window->resize(startSize_.width() + delta.x(), startSize_.height() + delta.y());
    return true;
}

bool WindowDrag::Release(QMouseEvent* event)
{
    // Only a left release ends the drag; other buttons leave it active.
    if (!active_ || event->button() != Qt::LeftButton) return false;
    active_ = false;
    return true;
}

} // namespace vg
