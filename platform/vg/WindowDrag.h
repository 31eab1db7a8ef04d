// Moving or resizing a borderless top-level window with the mouse, from a
// widget inside it (a title bar, a size grip). The desktop's own move or
// resize is asked for first; where it offers none, the window follows the
// pointer.
#pragma once

#include <QPoint>
#include <QSize>

class QMouseEvent;
class QWidget;

namespace vg {

class WindowDrag {
public:
    enum class Kind { Move, Resize };

    explicit WindowDrag(Kind kind) : kind_(kind) {}

    // Call from the widget's mouse handlers; each returns true when it took
    // the event.
    bool Press(QWidget* from, QMouseEvent* event);
    bool Move(QWidget* from, QMouseEvent* event);
    bool Release(QMouseEvent* event);

private:
    Kind kind_;
    bool active_ = false;
    QPoint pressGlobal_;
    QPoint startPos_;
    QSize startSize_;
};

} // namespace vg
