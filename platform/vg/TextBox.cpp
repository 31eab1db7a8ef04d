/*
 * A line edit that can set its font's pixel size and emits each key press as a signal.
 */
#include "TextBox.h"

#include "Visual.h"

#include <QKeyEvent>

namespace vg {

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {}

void TextBox::SetFontSize(int pixelSize)
{
    QFont f = font();
    f.setPixelSize(pixelSize);
    setFont(f);
}

void TextBox::keyPressEvent(QKeyEvent* event)
{
    // Emitted before QLineEdit handles the key, so listeners see it before the text changes.
    emit KeyDown(event->key(), KeyChar(event));
    QLineEdit::keyPressEvent(event);
}

} // namespace vg
