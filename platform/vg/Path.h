// A vector shape (an icon, a logo) scaled to fit the control, keeping its
// proportions, and filled with one colour. Without a colour of its own it
// takes the text colour that the style set gives it.
#pragma once

#include <QPainterPath>
#include "ClickableWidget.h"

#include <QWidget>

namespace vg {

class Path : public ClickableWidget {
    Q_OBJECT
public:
    Path(QWidget* parent, QPainterPath data);

    void SetData(const QPainterPath& data);
    void SetFill(const QColor& color);
    QColor FillColor() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPainterPath data_;
    QColor fill_; // invalid: the style set's text colour
};

} // namespace vg
