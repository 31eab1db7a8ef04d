// A popup inside a form: closed at start, opened and closed by a toggling
// call, placed when it opens. It may carry a style set of its own, which
// then decides its look whatever set the scene around it has. An open popup
// stands above its siblings and takes every mouse press on it, its margin
// included: nothing beneath it sees the click.
#pragma once

#include "StyleSet.h"

#include <QMargins>
#include <QWidget>

namespace vg {

class MessagePopup : public QWidget {
    Q_OBJECT
public:
    enum class Placement {
        Mouse,        // top left at the pointer, offset by the placement rectangle
        MouseCenter,  // centred on the pointer
        BottomCenter, // centred at the bottom of the window
    };

    explicit MessagePopup(QWidget* parent);

    void SetPlacement(Placement placement) { placement_ = placement; }
    // Offsets from the pointer for Placement::Mouse: left and top. When the
    // popup would run past its parent's right edge it opens to the pointer's
    // left instead, at the same distance.
    void SetPlacementRect(const QMargins& rect) { placementRect_ = rect; }
    // Places the popup within `area` (a control under the same window)
    // instead of within its parent: a popup that must stand above every
    // control of the window is a child of the window's top and is placed
    // over the control it belongs to.
    void SetPlacementArea(QWidget* area) { area_ = area; }
    void SetStyle(const StyleSet* set);
    const StyleSet* Style() const { return style_; }

    // Opens the popup, or closes it when it is open.
    void Popup();
    void ClosePopup();
    bool IsOpen() const { return !isHidden(); }

signals:
    // A key pressed while the popup itself has the keyboard focus: the key
    // code (Qt::Key) and its character (0 when it has none).
    void KeyDown(int key, QChar keyChar);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPoint PlacedAt() const;
    // The top left for the placement within `parent`, in its coordinates.
    QPoint PlacedWithin(const QWidget* parent) const;

    Placement placement_ = Placement::Mouse;
    QMargins placementRect_;
    QWidget* area_ = nullptr;
    const StyleSet* style_ = nullptr;
};

} // namespace vg
