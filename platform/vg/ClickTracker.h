// Tells a click (the left button pressed and released over the same control)
// from other mouse events, for controls that report clicks.
#pragma once

class QMouseEvent;
class QWidget;

namespace vg {

class ClickTracker {
public:
    void Press(QMouseEvent* event);
    // True when this release completes a click on `w`.
    bool Release(const QWidget* w, QMouseEvent* event);

private:
    bool pressed_ = false;
};

} // namespace vg
