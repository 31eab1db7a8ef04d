/*
 * Lays out a caption tool button across the top HeaderHeight pixels and a content widget below it.
 * A caption click toggles SetExpanded, which swaps the arrow, hides or shows the content, resizes
 * the box and realigns its parent's children. text_ keeps the caption as it was set, while the
 * button shows the escaped form.
 */
#include "Expander.h"

#include "Align.h"
#include "Caption.h"

#include <QPainter>
#include <QStyleOption>
#include <QToolButton>

namespace vg {

Expander::Expander(QWidget* parent)
    : QWidget(parent), caption_(new QToolButton(this)), content_(new QWidget(this))
{
    caption_->setObjectName(QStringLiteral("ExpanderCaption"));
    caption_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    caption_->setArrowType(Qt::DownArrow);
    caption_->setAutoRaise(true);
    caption_->setFocusPolicy(Qt::NoFocus);
    caption_->setCursor(Qt::PointingHandCursor);
    content_->setObjectName(QStringLiteral("ExpanderContent"));
    connect(caption_, &QToolButton::clicked, this, [this] { SetExpanded(!expanded_); });
    // The box starts unfolded, so it takes the unfolded height.
    resize(width(), expandedHeight_);
}

void Expander::SetText(const QString& text)
{
    text_ = text;
    caption_->setText(LiteralCaption(text));
}

QString Expander::Text() const
{
    return text_;
}

void Expander::SetTextAlignNear(bool near)
{
    caption_->setStyleSheet(near ? QStringLiteral("text-align: left;") : QString());
}

void Expander::SetExpanded(bool expanded)
{
    if (expanded == expanded_) return;
    expanded_ = expanded;
    caption_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    content_->setVisible(expanded);
    // Folded, only the caption bar is left: with the default 100 the box goes from 100 to 25
    // pixels high.
    resize(width(), expanded ? expandedHeight_ : HeaderHeight);
    // The siblings stacked below move with the new height.
    Realign(parentWidget());
    emit ExpandedChanged(expanded);
}

void Expander::SetExpandedHeight(int height)
{
    expandedHeight_ = height;
    // While folded, only the stored height changes; it applies on the next unfold.
    if (expanded_) resize(width(), height);
    Realign(parentWidget());
}

void Expander::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    caption_->setGeometry(0, 0, width(), HeaderHeight);
    // The content keeps its unfolded size even while hidden; max stops it going negative when the
    // unfolded height is below HeaderHeight.
    content_->setGeometry(0, HeaderHeight, width(), std::max(0, expandedHeight_ - HeaderHeight));
}

void Expander::paintEvent(QPaintEvent*)
{
    // Lets the style set's rules for this class draw the box.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace vg
