// Placement of a widget inside its parent by docking and margins.
//
// An aligned child names a side of its parent (or the rest of it, or its
// centre) and a padding around itself. The parent lays its aligned children
// out whenever its size changes and whenever one of them is shown or hidden:
// first the most-top and most-bottom children, then top, bottom, left and
// right, each taking its strip off the remaining area; the client child gets
// what is left. Within one side, children keep the order of their current
// positions (ties: the child aligned first comes first). Children hidden on
// purpose take no room.
//
// A window that has never been shown gets its resize events only when it is
// shown: its children are laid out then.
//
// Unaligned children keep their position, or follow the parent's right and
// bottom edges when they are anchored there.
#pragma once

class QWidget;

namespace vg {

enum class Align {
    None,
    MostTop,
    MostBottom,
    Top,
    Bottom,
    Left,
    Right,
    Client,   // the area the side children leave
    Contents, // the whole parent, whatever the other children take
    Center,   // centred in the remaining area, own size kept
};

struct Padding {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

enum Anchor : int {
    AnchorLeft = 1,
    AnchorTop = 2,
    AnchorRight = 4,
    AnchorBottom = 8,
};

// Aligns `w` in its parent and lays the parent out at once.
void SetAlign(QWidget* w, Align align, Padding padding = {});
Align AlignOf(const QWidget* w);

// Places `w` at x,y with the given size (parent coordinates).
void SetBounds(QWidget* w, int x, int y, int width, int height);

// Keeps the distances of `w` to the anchored edges of its parent as they are
// now. Anchoring right (without left) moves `w` with the right edge; left and
// right together stretch it; the same for top and bottom.
void SetAnchors(QWidget* w, int anchors);

// Lays out the aligned and anchored children of `parent` now.
void Realign(QWidget* parent);

} // namespace vg
