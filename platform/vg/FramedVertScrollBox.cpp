/*
 * Wraps a QScrollArea that does not resize its single content widget. UpdateContentSize sizes that
 * widget; it runs on each resize, and callers run it after they place controls. An event filter on
 * the content feeds a ClickTracker, so a press and release on the content itself raise Click.
 */
#include "FramedVertScrollBox.h"

#include <QEvent>
#include <QMouseEvent>

namespace vg {

FramedVertScrollBox::FramedVertScrollBox(QWidget* parent)
    : QScrollArea(parent), content_(new QWidget)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The content size is set by hand in UpdateContentSize, not by the scroll area.
    setWidgetResizable(false);
    setFocusPolicy(Qt::NoFocus);
    content_->setObjectName(QStringLiteral("ScrollContent"));
    setWidget(content_);
    // The box's own look shows through its visible area and content.
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    content_->installEventFilter(this);
}

void FramedVertScrollBox::UpdateContentSize()
{
    int bottom = 0;
    for (QObject* o : content_->children()) {
        if (!o->isWidgetType()) continue;
        const auto* w = static_cast<const QWidget*>(o);
        // QRect::bottom is inclusive, hence +1: a control at y 10 that is 30 high ends at 39, so
        // the content needs 40 pixels. Hidden controls do not count.
        if (!w->isHidden()) bottom = std::max(bottom, w->geometry().bottom() + 1);
    }
    const QSize visible = viewport()->size();
    content_->resize(visible.width(), std::max(visible.height(), bottom));
}

void FramedVertScrollBox::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    UpdateContentSize();
}

bool FramedVertScrollBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == content_) {
        if (event->type() == QEvent::MouseButtonPress)
            click_.Press(static_cast<QMouseEvent*>(event));
        else if (event->type() == QEvent::MouseButtonRelease &&
                 click_.Release(content_, static_cast<QMouseEvent*>(event)))
            emit Click();
    }
    // The filter consumes nothing itself; the base class decides.
    return QScrollArea::eventFilter(watched, event);
}

} // namespace vg
