// A framed picture viewer: shows its bitmap centred at a scale (1 until the
// picture is fitted), and reports the mouse.
#pragma once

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
    // When it cannot be read, the bitmap stays as it was.
    bool LoadFromFile(const std::string& path);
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
    QImage bitmap_;
    double scale_ = 1.0;
    ClickTracker click_;
};

} // namespace vg
