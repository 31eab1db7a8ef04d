/*
 * Keeps the hint apart from the tool tip, so switching hints off and back on restores it;
 * UpdateToolTip derives the tip from both fields.
 */
#include "Button.h"

namespace vg {

Button::Button(QWidget* parent, const QString& text) : QPushButton(text, parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void Button::SetHint(const QString& hint)
{
    hint_ = hint;
    UpdateToolTip();
}

void Button::SetShowHint(bool show)
{
    showHint_ = show;
    UpdateToolTip();
}

void Button::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    emit MouseLeave();
}

void Button::UpdateToolTip()
{
    setToolTip(showHint_ ? hint_ : QString());
}

} // namespace vg
