#include "ImageViewer.h"

#include "Visual.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

namespace vg {

ImageViewer::ImageViewer(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

bool ImageViewer::LoadFromFile(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return false;
    SetBitmap(image);
    return true;
}

void ImageViewer::SetBitmap(const QImage& image)
{
    bitmap_ = image;
    update();
}

void ImageViewer::ClearBitmap()
{
    bitmap_ = QImage();
    update();
}

void ImageViewer::BestFit()
{
    if (bitmap_.isNull() || bitmap_.width() == 0 || bitmap_.height() == 0) return;
    scale_ = std::min(static_cast<double>(width()) / bitmap_.width(),
                      static_cast<double>(height()) / bitmap_.height());
    update();
}

void ImageViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintStyledBackground(this, painter);
    if (bitmap_.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size(bitmap_.width() * scale_, bitmap_.height() * scale_);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                        size.height());
    painter.drawImage(target, bitmap_);
}

void ImageViewer::mousePressEvent(QMouseEvent* event)
{
    click_.Press(event);
    emit MouseDown(event->button(), event->position());
}

void ImageViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (click_.Release(this, event)) emit Click();
}

void ImageViewer::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton) emit DblClick();
}

void ImageViewer::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    emit MouseMove(event->position());
}

} // namespace vg
