// A framed box that scrolls its content vertically. Controls go into
// Content(), which is as wide as the visible area and as high as the visible
// area or its lowest control, whichever is more.
#pragma once

#include "ClickTracker.h"

#include <QScrollArea>

namespace vg {

class FramedVertScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit FramedVertScrollBox(QWidget* parent);

    QWidget* Content() const { return content_; }
    // Fits the content's size to the visible area and the controls in it.
    void UpdateContentSize();

signals:
    // A click on the box's own area, not on a control in it.
    void Click();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* content_;
    ClickTracker click_;
};

} // namespace vg
