// The grip in a window's bottom right corner that resizes a borderless
// window.
#pragma once

#include "WindowDrag.h"

#include <QWidget>

namespace vg {

class SizeGrip : public QWidget {
    Q_OBJECT
public:
    explicit SizeGrip(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    WindowDrag drag_{WindowDrag::Kind::Resize};
};

} // namespace vg
