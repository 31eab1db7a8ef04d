// A plain panel: a container with the look the style set gives its class or
// named look (none by default), and a click.
#pragma once

#include "ClickableWidget.h"

#include <QWidget>

namespace vg {

class Panel : public ClickableWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

};

} // namespace vg
