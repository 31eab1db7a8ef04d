/*
 * Draws the HUD frame, either the style set's look or its own rounded gradient body, then the
 * caption text, and places the close button and size grip at the top-right and bottom-right again
 * on each resize. Only a press in the shown caption bar is handed to the move drag, while moves
 * and releases always are; every mouse event is accepted, so none go on to the parent.
 */
#include "HudWindow.h"

#include "Button.h"
#include "SizeGrip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vg {

namespace {

constexpr double Radius = 6.0;
constexpr double StrokeWidth = 2.0;
constexpr int CloseSize = 16;
constexpr int GripSize = 16;

} // namespace

HudWindow::HudWindow(QWidget* parent)
    : QWidget(parent), closeButton_(new Button(this, QStringLiteral("×"))),
      sizeGrip_(new SizeGrip(this))
{
    closeButton_->setObjectName(QStringLiteral("HudCloseButton"));
    // Closes the top-level window the frame sits in, not just the frame.
    connect(closeButton_, &QPushButton::clicked, this, [this] { window()->close(); });
    PlaceFrameControls();
}

void HudWindow::SetText(const QString& text)
{
    text_ = text;
    update();
}

void HudWindow::SetTextBold(bool bold)
{
    bold_ = bold;
    update();
}

void HudWindow::SetShowCaption(bool show)
{
    showCaption_ = show;
    update();
}

void HudWindow::SetShowCloseButton(bool show)
{
    closeButton_->setVisible(show);
}

void HudWindow::SetShowSizeGrip(bool show)
{
    sizeGrip_->setVisible(show);
}

void HudWindow::SetFill(const Gradient& fill)
{
    fill_ = fill;
    update();
}

void HudWindow::SetStroke(const Gradient& stroke)
{
    stroke_ = stroke;
    update();
}

void HudWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (testAttribute(Qt::WA_StyleSheetTarget))
        PaintStyledBackground(this, painter);
    else
        PaintOwnFrame(painter);
    if (!showCaption_ || text_.isEmpty()) return;
    QFont f = font();
    f.setBold(bold_);
    painter.setFont(f);
    painter.setPen(Qt::white);
    // The text box keeps 12 pixels on the left and 12 plus the close button's width on the right,
    // so a 300-wide frame gives 300 - 24 - 16 = 260 pixels of text.
    painter.drawText(QRect(12, 0, width() - 24 - CloseSize, CaptionHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, text_);
}

void HudWindow::PaintOwnFrame(QPainter& painter)
{
    // Inset by half the stroke, so the 2-pixel stroke, drawn centred on the path, lies inside the
    // widget instead of being cut at its edges.
    const QRectF body = QRectF(rect()).adjusted(StrokeWidth / 2, StrokeWidth / 2, -StrokeWidth / 2,
                                                -StrokeWidth / 2);
    QPainterPath path;
    path.addRoundedRect(body, Radius, Radius);
    painter.fillPath(path, GradientBrush(fill_, body));
    painter.strokePath(path, QPen(GradientBrush(stroke_, body), StrokeWidth));
}

void HudWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceFrameControls();
}

void HudWindow::PlaceFrameControls()
{
    // The button is centred in the caption bar, (26 - 16) / 2 = 5 pixels from the top, and 6
    // pixels from the right edge.
    closeButton_->setGeometry(width() - CloseSize - 6, (CaptionHeight - CloseSize) / 2, CloseSize,
                              CloseSize);
    sizeGrip_->setGeometry(width() - GripSize - 2, height() - GripSize - 2, GripSize, GripSize);
    closeButton_->raise();
    sizeGrip_->raise();
}

void HudWindow::mousePressEvent(QMouseEvent* event)
{
    if (showCaption_ && event->position().y() < CaptionHeight) drag_.Press(this, event);
    event->accept();
}

void HudWindow::mouseMoveEvent(QMouseEvent* event)
{
    drag_.Move(this, event);
    event->accept();
}

void HudWindow::mouseReleaseEvent(QMouseEvent* event)
{
    drag_.Release(event);
    event->accept();
}

} // namespace vg
