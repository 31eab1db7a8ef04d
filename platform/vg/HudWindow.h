// The frame of a HUD window: a rounded body with a gradient fill and a
// gradient stroke, an optional caption bar with the window's text (dragging
// it moves the window), a close button and a size grip.
//
// When the style set carries a look for the frame (a rule that selects it),
// that look replaces the frame's own fill and stroke.
#pragma once

#include "Visual.h"
#include "WindowDrag.h"

#include <QWidget>

namespace vg {

class Button;
class SizeGrip;

class HudWindow : public QWidget {
    Q_OBJECT
public:
    explicit HudWindow(QWidget* parent);

    void SetText(const QString& text);
    const QString& GetText() const { return text_; }
    void SetTextBold(bool bold);
    void SetShowCaption(bool show);
    void SetShowCloseButton(bool show);
    void SetShowSizeGrip(bool show);
    void SetFill(const Gradient& fill);
    void SetStroke(const Gradient& stroke);

    // Height of the caption bar when it is shown.
    static constexpr int CaptionHeight = 26;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PaintOwnFrame(QPainter& painter);
    void PlaceFrameControls();

    QString text_;
    bool bold_ = false;
    bool showCaption_ = true;
    Gradient fill_{QColor(0x20, 0x20, 0x20), QColor(0x10, 0x10, 0x10)};
    Gradient stroke_{QColor(0x80, 0x80, 0x80), QColor(0x40, 0x40, 0x40)};
    Button* closeButton_;
    SizeGrip* sizeGrip_;
    WindowDrag drag_{WindowDrag::Kind::Move};
};

} // namespace vg
