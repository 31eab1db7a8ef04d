// A push button with a caption and a hint. The hint shows as a tool tip
// unless hints are switched off for the button. Buttons do not take the
// keyboard focus.
#pragma once

#include <QPushButton>

namespace vg {

class Button : public QPushButton {
    Q_OBJECT
public:
    explicit Button(QWidget* parent, const QString& text = QString());

    void SetHint(const QString& hint);
    const QString& Hint() const { return hint_; }
    void SetShowHint(bool show);

signals:
    // The pointer has left the button.
    void MouseLeave();

protected:
    void leaveEvent(QEvent* event) override;

private:
    void UpdateToolTip();

    QString hint_;
    bool showHint_ = true;
};

} // namespace vg
