// A framed picture viewer: shows its bitmap centred at a scale (1 until the
// picture is fitted), and reports the mouse. A double click reports one
// click (its first release) and one double click; its second release is no
// click.
#pragma once

#include "BitmapFile.h"
#include "ClickTracker.h"

#include <QImage>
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

    // Scales the picture so that it fits the viewer whole.
    void BestFit();
    double Scale() const { return scale_; }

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

private:
    // The bitmap at the scale it is drawn, made again when the scale, the
    // bitmap or the screen's pixel ratio changes; moving the viewer (its
    // slides) only draws it.
    const QImage& Scaled();

    QImage bitmap_;
    double scale_ = 1.0;
    QImage scaled_;
    ClickTracker click_;
    bool secondPress_ = false; // the press of a double click is down
};

} // namespace vg
