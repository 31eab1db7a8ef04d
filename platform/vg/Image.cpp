/*
 * Draws the image fitted with its proportions kept and turned about the control's centre; each
 * setter schedules a repaint.
 */
#include "Image.h"

#include <QMouseEvent>
#include <QPainter>

namespace vg {

Image::Image(QWidget* parent) : ClickableWidget(parent) {}

void Image::SetImage(const QImage& image)
{
    image_ = image;
    update();
}

void Image::SetRotateAngle(double degrees)
{
    angle_ = degrees;
    update();
}

void Image::paintEvent(QPaintEvent*)
{
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QSizeF size = QSizeF(image_.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    // The origin moves to the centre before rotating, so the picture, drawn centred on it, turns
    // in place.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(angle_);
    painter.drawImage(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()),
                      image_);
}

} // namespace vg
