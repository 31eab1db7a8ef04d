// A single-line text box. It reports each key pressed while it has the
// keyboard focus before handling the key itself.
#pragma once

#include <QLineEdit>

namespace vg {

class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent);

    void SetFontSize(int pixelSize);

signals:
    // The key code (Qt::Key) and the key's character (0 when it has none).
    void KeyDown(int key, QChar keyChar);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace vg
