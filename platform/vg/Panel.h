// A plain panel: a container with the look the style set gives its class or
// named look (none by default), and a click.
#pragma once

#include "ClickTracker.h"

#include <QWidget>

namespace vg {

class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent);

signals:
    // A left click that was pressed and released on the panel itself.
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ClickTracker click_;
};

} // namespace vg
