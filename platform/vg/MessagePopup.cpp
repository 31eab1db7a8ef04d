/*
 * Shows a hidden child panel as a popup: Popup toggles it, placing it by the chosen placement
 * within the part of its parent (or of an area, carried over) that the window shows, then giving
 * focus to its first focusable visible child. Mouse events are accepted, so none go on to the
 * parent.
 */
#include "MessagePopup.h"

#include "Visual.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vg {

namespace {

// Distance of a bottom-centred popup from the window's bottom edge: it
// stands above the status bar.
constexpr int BottomGap = 48;

} // namespace

MessagePopup::MessagePopup(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    hide();
}

void MessagePopup::SetStyle(const StyleSet* set)
{
    style_ = set;
    // A null set clears the style sheet.
    setStyleSheet(set ? set->Sheet() : QString());
}

void MessagePopup::Popup()
{
    if (IsOpen()) {
        ClosePopup();
        return;
    }
    move(PlacedAt());
    raise();
    show();
    // The popup takes the keyboard, so that Escape reaches it.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->focusPolicy() != Qt::NoFocus && child->isVisibleTo(this)) {
            child->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
    setFocus(Qt::PopupFocusReason);
}

void MessagePopup::ClosePopup()
{
    hide();
}

void MessagePopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintStyledBackground(this, painter);
}

void MessagePopup::keyPressEvent(QKeyEvent* event)
{
    emit KeyDown(event->key(), KeyChar(event));
    event->accept();
}

void MessagePopup::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void MessagePopup::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void MessagePopup::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

QPoint MessagePopup::PlacedAt() const
{
    QWidget* parent = parentWidget();
    if (!parent) return pos();
    if (area_ && area_ != parent) {
        // Placed within the area, then carried over into the parent.
        const QPoint inArea = PlacedWithin(area_);
        // The point goes from the area to the window, then from the window into the parent.
        return parent->mapFrom(window(), area_->mapTo(window(), inArea));
    }
    return PlacedWithin(parent);
}

QPoint MessagePopup::PlacedWithin(const QWidget* parent) const
{
    // The part of the parent that the window shows.
    const QRect visible =
        parent->rect() & QRect(parent->mapFrom(window(), QPoint(0, 0)), window()->size());
    QPoint at;
    switch (placement_) {
    case Placement::Mouse: {
        const QPoint mouse = parent->mapFromGlobal(QCursor::pos());
        // Offset right and down by the rect's left and top; when that would overflow the right
        // edge, the popup goes the same distance to the left of the mouse instead.
        at = mouse + QPoint(placementRect_.left(), placementRect_.top());
        if (at.x() + width() > visible.right() + 1)
            at.setX(mouse.x() - placementRect_.left() - width());
        break;
    }
    case Placement::MouseCenter:
        at = parent->mapFromGlobal(QCursor::pos()) - QPoint(width() / 2, height() / 2);
        break;
    case Placement::BottomCenter:
        // In a 600-high visible part, a 100-high popup stands at y = 600 - 48 - 100 = 452.
        at = QPoint(visible.center().x() - width() / 2, visible.bottom() + 1 - BottomGap - height());
        break;
    }
    // Kept inside the visible part, and one wider or taller than it is pinned to the left or top:
    // width 200 in 0..799 gives x within 0..600.
    at.setX(std::clamp(at.x(), visible.left(), std::max(visible.left(), visible.right() + 1 - width())));
    at.setY(std::clamp(at.y(), visible.top(), std::max(visible.top(), visible.bottom() + 1 - height())));
    return at;
}

} // namespace vg
