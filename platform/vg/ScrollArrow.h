// A scroll arrow over the edge of a viewer: a chevron pointing left or
// right, with a hand cursor. It reports clicks and the pointer entering and
// leaving it.
#pragma once

#include "ClickTracker.h"

#include <QWidget>

namespace vg {

class ScrollArrow : public QWidget {
    Q_OBJECT
public:
    enum class Direction { Left, Right };

    ScrollArrow(QWidget* parent, Direction direction);

signals:
    void Click();
    void MouseEnter();
    void MouseLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Direction direction_;
    ClickTracker click_;
};

} // namespace vg
