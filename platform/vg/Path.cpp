/*
 * Draws a painter path scaled to fit the widget, keeping proportions, centred, and filled with one
 * colour.
 */
#include "Path.h"

#include <QMouseEvent>
#include <QPainter>

namespace vg {

Path::Path(QWidget* parent, QPainterPath data) : ClickableWidget(parent), data_(std::move(data)) {}

void Path::SetData(const QPainterPath& data)
{
    data_ = data;
    update();
}

void Path::SetFill(const QColor& color)
{
    fill_ = color;
    update();
}

void Path::paintEvent(QPaintEvent*)
{
    const QRectF bounds = data_.boundingRect();
    // An empty bounding box (zero width or height) draws nothing and avoids dividing by zero
    // below.
    if (bounds.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // For a 10x20 shape in a 100x100 widget, scale is min(10, 5) = 5; the 50x100 result is shifted
    // 25 px right to centre it.
    const double scale = std::min(width() / bounds.width(), height() / bounds.height());
    painter.translate((width() - bounds.width() * scale) / 2, (height() - bounds.height() * scale) / 2);
    painter.scale(scale, scale);
    painter.translate(-bounds.topLeft());
    painter.fillPath(data_, fill_.isValid() ? fill_ : palette().color(QPalette::WindowText));
}

} // namespace vg
