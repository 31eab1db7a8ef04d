// The base of the pack's simple controls that report a click: the left
// button pressed and released over the control.
#pragma once

#include "ClickTracker.h"

#include <QWidget>

namespace vg {

class ClickableWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void Click();

protected:
    // Runs for each completed click; emits Click.
    virtual void Clicked() { emit Click(); }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ClickTracker click_;
};

} // namespace vg
