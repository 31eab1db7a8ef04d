// A framed picture viewer: shows its bitmap at a scale (1 until the first
// fit), and reports the mouse. A double click reports one click (its first
// release) and one double click; its second release is no click.
//
// A fitted picture stays fitted: it is fitted again whenever the viewer's
// size changes, until another bitmap is set. A picture smaller than the
// viewer is centred; one larger than the viewer (a bitmap set without a fit)
// is scrolled with the wheel like a scroll box: the wheel scrolls it up and
// down, a sideways wheel or the wheel with Shift left and right. A new
// bitmap starts centred.
#pragma once

#include "BitmapFile.h"
#include "ClickTracker.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <string>

namespace vg {

class ImageViewer : public QWidget {
    Q_OBJECT
public:
    explicit ImageViewer(QWidget* parent);

    // Loads a picture file (its format by content); true when it was read.
    // When it is missing or cannot be read, the bitmap stays as it was.
    bool LoadFromFile(const std::string& path);
    // Saves the bitmap in the format its name's extension chooses
    // (BitmapFile.h); an empty bitmap is never saved.
    SaveResult SaveToFile(const std::string& path) const;
    void SetBitmap(const QImage& image);
    const QImage& Bitmap() const { return bitmap_; }
    bool IsEmpty() const { return bitmap_.isNull(); }
    // Empties the bitmap: nothing is shown.
    void ClearBitmap();

    // Scales the picture so that it fits the viewer whole, now and after
    // every change of the viewer's size.
    void BestFit();
    bool IsFitted() const { return fitted_; }
    double Scale() const { return scale_; }
    // Where the whole picture is drawn, in the viewer's coordinates (parts
    // of it may lie outside the viewer); empty when there is no bitmap.
    QRectF PictureRect() const;

signals:
    void Click();
    void DblClick();
    void MouseDown(Qt::MouseButton button, QPointF position);
    void MouseMove(QPointF position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The bitmap at the scale it is drawn, made again when the scale, the
    // bitmap or the screen's pixel ratio changes; moving the viewer (its
    // slides) only draws it.
    const QImage& Scaled();

    void FitToSize();

    QImage bitmap_;
    double scale_ = 1.0;
    bool fitted_ = false;
    // How far a picture larger than the viewer is scrolled, per axis: 0 shows
    // its left (top) edge, 1 its right (bottom) edge.
    QPointF scrolled_{0.5, 0.5};
    QImage scaled_;
    ClickTracker click_;
    bool secondPress_ = false; // the press of a double click is down
};

} // namespace vg
