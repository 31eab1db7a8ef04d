/*
 * Draws a string inside the whole widget rectangle, using a single colour or a gradient, with
 * chosen alignment and optional wrapping. Each setter stores its value and schedules a repaint.
 */
#include "Text.h"

#include <QMouseEvent>
#include <QPainter>

namespace vg {

namespace {

// Maps Near, Center and Far to left, centre and right horizontally, and to top, centre and bottom
// vertically.
int AlignmentFlags(TextAlign horz, TextAlign vert)
{
    int flags = 0;
    switch (horz) {
    case TextAlign::Near: flags |= Qt::AlignLeft; break;
    case TextAlign::Center: flags |= Qt::AlignHCenter; break;
    case TextAlign::Far: flags |= Qt::AlignRight; break;
    }
    switch (vert) {
    case TextAlign::Near: flags |= Qt::AlignTop; break;
    case TextAlign::Center: flags |= Qt::AlignVCenter; break;
    case TextAlign::Far: flags |= Qt::AlignBottom; break;
    }
    return flags;
}

} // namespace

Text::Text(QWidget* parent, const QString& text) : ClickableWidget(parent), text_(text) {}

void Text::SetText(const QString& text)
{
    // Setting the same text again schedules no repaint.
    if (text == text_) return;
    text_ = text;
    update();
}

void Text::SetFill(const QColor& color)
{
    color_ = color;
    // A colour fill drops any gradient, so the colour takes effect; a gradient, once set, wins
    // over the stored colour until then.
    gradient_.reset();
    update();
}

void Text::SetFill(const Gradient& gradient)
{
    gradient_ = gradient;
    update();
}

void Text::SetFontSize(int pixelSize)
{
    QFont f = font();
    f.setPixelSize(pixelSize);
    setFont(f);
    update();
}

void Text::SetBold(bool bold)
{
    QFont f = font();
    f.setBold(bold);
    setFont(f);
    update();
}

void Text::SetHorzAlign(TextAlign align)
{
    horz_ = align;
    update();
}

void Text::SetVertAlign(TextAlign align)
{
    vert_ = align;
    update();
}

void Text::SetWordWrap(bool wrap)
{
    wordWrap_ = wrap;
    update();
}

void Text::paintEvent(QPaintEvent*)
{
    // Empty text draws nothing, not even a background.
    if (text_.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The gradient spans the whole widget height rather than the glyphs, so text centred in a tall
    // control shows only the middle of the gradient.
    const QBrush brush = gradient_ ? GradientBrush(*gradient_, rect()) : QBrush(color_);
    painter.setPen(QPen(brush, 1));
    painter.setFont(font());
    int flags = AlignmentFlags(horz_, vert_);
    if (wordWrap_) flags |= Qt::TextWordWrap;
    painter.drawText(rect(), flags, text_);
}

} // namespace vg
