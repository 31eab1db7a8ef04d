/*
 * Shows a bitmap at a scale, placed per axis by PictureRect: centred when it fits, otherwise
 * offset by a 0-to-1 scroll share that the wheel changes. Painting draws a cached copy resampled
 * to device pixels, made again only when its size would differ. Setting a bitmap drops the cache,
 * the fit and the scroll; BestFit computes the scale now and again on each resize while fitted_
 * holds.
 */
#include "ImageViewer.h"

#include "platform/Log.h"

#include "Visual.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vg {

namespace {

constexpr double WheelNotch = 120;     // angle delta of one wheel step
constexpr double PixelsPerNotch = 60;  // what one step scrolls

} // namespace

ImageViewer::ImageViewer(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

bool ImageViewer::LoadFromFile(const std::string& path)
{
    QImage image = ReadBitmap(QString::fromStdString(path));
    if (image.isNull()) return false;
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
    // scale_ is left as it is, so a new bitmap shows at the last scale until it is fitted.
    scaled_ = QImage();
    fitted_ = false;
    scrolled_ = QPointF(0.5, 0.5);
    update();
}

void ImageViewer::ClearBitmap()
{
    SetBitmap(QImage());
}

void ImageViewer::BestFit()
{
    // An empty or zero-sized bitmap would divide by zero in FitToSize, so it stays unfitted.
    if (bitmap_.isNull() || bitmap_.width() == 0 || bitmap_.height() == 0) return;
    fitted_ = true;
    FitToSize();
}

void ImageViewer::FitToSize()
{
    // The smaller ratio makes the whole picture fit: a 1600×900 bitmap in an 800×600 viewer gets
    // min(0.5, 0.67) = 0.5.
    scale_ = std::min(static_cast<double>(width()) / bitmap_.width(),
                      static_cast<double>(height()) / bitmap_.height());
    scaled_ = QImage();
    update();
}

QRectF ImageViewer::PictureRect() const
{
    if (bitmap_.isNull()) return {};
    const QSizeF drawn = QSizeF(bitmap_.size()) * scale_;
    // Per axis: centred when it fits, else placed by how far it is scrolled.
    const auto place = [](double view, double picture, double scrolled) {
        // A 1000-pixel picture in a 400-pixel view scrolled 0.5 starts at -(600 × 0.5) = -300; a
        // 300-pixel picture starts at 50.
        return picture <= view ? (view - picture) / 2 : -(picture - view) * scrolled;
    };
    return QRectF(QPointF(place(width(), drawn.width(), scrolled_.x()),
                          place(height(), drawn.height(), scrolled_.y())),
                  drawn);
}

const QImage& ImageViewer::Scaled()
{
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels, at least 1: a 1000-wide bitmap at scale 0.5 on a ratio-2 screen
    // stays 1000 wide, so the bitmap itself is reused without resampling.
    const QSize size(std::max(1, static_cast<int>(std::lround(bitmap_.width() * scale_ * ratio))),
                     std::max(1, static_cast<int>(std::lround(bitmap_.height() * scale_ * ratio))));
    if (scaled_.size() != size) {
        scaled_ = size == bitmap_.size() ? bitmap_
                                         : bitmap_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The ratio makes drawImage lay the device-pixel copy over its logical size.
        scaled_.setDevicePixelRatio(ratio);
    }
    return scaled_;
}

void ImageViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintStyledBackground(this, painter);
    if (bitmap_.isNull()) return;
    painter.drawImage(PictureRect().topLeft(), Scaled());
}

void ImageViewer::mousePressEvent(QMouseEvent* event)
{
    click_.Press(event);
    emit MouseDown(event->button(), event->position());
}

void ImageViewer::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = click_.Release(this, event);
    // The release that ends a double click is swallowed, and it resets the flag for the next
    // press.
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

void ImageViewer::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QRectF picture = PictureRect();
    if (picture.isEmpty()) return;
    QPoint delta = event->angleDelta();
    // Shift turns the wheel sideways, as in a scroll box.
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0) delta = QPoint(delta.y(), 0);
    // Per axis: the share of the hidden part that a turn scrolls.
    const auto scroll = [](double scrolled, double view, double picture, int angle) {
        const double hidden = picture - view;
        if (hidden <= 0 || angle == 0) return scrolled;
        // One notch (120) on a picture with 600 hidden pixels moves the share by 60 / 600 = 0.1,
        // for example from 0.5 to 0.4, clamped to 0..1.
        return std::clamp(scrolled - angle * PixelsPerNotch / WheelNotch / hidden, 0.0, 1.0);
    };
    const QPointF before = scrolled_;
    scrolled_ = QPointF(scroll(scrolled_.x(), width(), picture.width(), delta.x()),
                        scroll(scrolled_.y(), height(), picture.height(), delta.y()));
    // No repaint when the share was already at its limit.
    if (scrolled_ != before) update();
}

void ImageViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (fitted_) FitToSize();
}

} // namespace vg
