#include "ImageViewer.h"

#include "platform/Log.h"

#include "Visual.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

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
    if (image.isNull()) {
        qCWarning(platform::log::Pictures) << "cannot read the picture" << path.c_str() << ":"
                                           << reader.errorString();
        return false;
    }
    SetBitmap(image);
    return true;
}

SaveResult ImageViewer::SaveToFile(const std::string& path) const
{
    return SaveBitmap(bitmap_, QString::fromStdString(path));
}

void ImageViewer::SetBitmap(const QImage& image)
{
    bitmap_ = image;
    scaled_ = QImage();
    update();
}

void ImageViewer::ClearBitmap()
{
    bitmap_ = QImage();
    scaled_ = QImage();
    update();
}

void ImageViewer::BestFit()
{
    if (bitmap_.isNull() || bitmap_.width() == 0 || bitmap_.height() == 0) return;
    scale_ = std::min(static_cast<double>(width()) / bitmap_.width(),
                      static_cast<double>(height()) / bitmap_.height());
    scaled_ = QImage();
    update();
}

const QImage& ImageViewer::Scaled()
{
    const qreal ratio = devicePixelRatioF();
    const QSize size(std::max(1, static_cast<int>(std::lround(bitmap_.width() * scale_ * ratio))),
                     std::max(1, static_cast<int>(std::lround(bitmap_.height() * scale_ * ratio))));
    if (scaled_.size() != size) {
        scaled_ = size == bitmap_.size() ? bitmap_
                                         : bitmap_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled_.setDevicePixelRatio(ratio);
    }
    return scaled_;
}

void ImageViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintStyledBackground(this, painter);
    if (bitmap_.isNull()) return;
    const QImage& scaled = Scaled();
    const QSizeF size = scaled.deviceIndependentSize();
    painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), scaled);
}

void ImageViewer::mousePressEvent(QMouseEvent* event)
{
    click_.Press(event);
    emit MouseDown(event->button(), event->position());
}

void ImageViewer::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = click_.Release(this, event);
    if (secondPress_ && event->button() == Qt::LeftButton) {
        secondPress_ = false;
        return;
    }
    if (click) emit Click();
}

void ImageViewer::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    secondPress_ = true;
    emit DblClick();
}

void ImageViewer::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    emit MouseMove(event->position());
}

} // namespace vg
