// A panel of a HUD window (title bar, bottom bar). A title bar drags the
// window it belongs to.
#pragma once

#include "Panel.h"
#include "WindowDrag.h"

namespace vg {

class HudPanel : public Panel {
    Q_OBJECT
public:
    explicit HudPanel(QWidget* parent);

    // Pressing on the panel itself (not on a control in it) and moving the
    // mouse moves the window.
    void SetDragsWindow(bool drags) { dragsWindow_ = drags; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragsWindow_ = false;
    WindowDrag drag_{WindowDrag::Kind::Move};
};

} // namespace vg
