#include "TextBox.h"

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
    const QString text = event->text();
    emit KeyDown(event->key(), text.isEmpty() ? QChar() : text.front());
    QLineEdit::keyPressEvent(event);
}

} // namespace vg
