/*
 * Docks child widgets into their parent. Each child's Layout is stored as a QVariant property on
 * the child, and one process-wide event filter watches both children and parents. Realign gathers
 * the parent's laid-out children in the order of their first alignment. It places the side groups
 * in a fixed order, each cutting a strip off a shrinking Area, then places client, contents,
 * centred and anchored children against what is left. Placing a child whose geometry changes lays
 * out that child's own children too, so layout runs down the tree.
 */
#include "Align.h"

#include <QEvent>
#include <QSet>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace vg::detail {

// anchors holds Anchor bits. rightGap and bottomGap are distances to the parent's right and bottom
// edges, taken when the anchors were set. serial is given once and kept on later updates.
struct Layout {
    Align align = Align::None;
    Padding padding;
    int anchors = 0;
    int rightGap = 0;
    int bottomGap = 0;
    quint64 serial = 0; // order of alignment, the tie-break between equal positions
};

} // namespace vg::detail

Q_DECLARE_METATYPE(vg::detail::Layout)

namespace vg {

namespace {

// A widget that carries this property is one Realign manages; widgets without it are left where
// they are.
constexpr const char* LayoutProperty = "_vg_layout";

using detail::Layout;

// Watches parents for size changes and aligned children for show and hide.
class Aligner : public QObject {
public:
    // Always returns false, so every event still reaches the widget: the filter only observes.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Resize:
            // The resized widget may be a parent or an aligned child with aligned children of its
            // own; either way its own children are laid out again.
            Realign(w);
            break;
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            // Showing or hiding a child changes the room its siblings get. A top-level window has
            // no parent layout to redo.
            if (!w->isWindow()) Realign(w->parentWidget());
            break;
        default:
            break;
        }
        return false;
    }
};

Aligner* TheAligner()
{
    // Lives as long as the process: widgets of every form use it.
    static auto* aligner = new Aligner;
    return aligner;
}

bool HasLayout(const QWidget* w)
{
    return w->property(LayoutProperty).isValid();
}

Layout LayoutOf(const QWidget* w)
{
    return w->property(LayoutProperty).value<Layout>();
}

// Only the parent at the time of storing gets the filter, so its resizes trigger layout.
void StoreLayout(QWidget* w, const Layout& layout)
{
    w->setProperty(LayoutProperty, QVariant::fromValue(layout));
    w->installEventFilter(TheAligner());
    if (QWidget* parent = w->parentWidget()) parent->installEventFilter(TheAligner());
}

// An existing layout keeps its serial. A new one takes the next serial, so children aligned A then
// B rank 1 and 2, and aligning A again keeps 1.
Layout LayoutForUpdate(QWidget* w)
{
    static quint64 nextSerial = 0;
    if (HasLayout(w)) return LayoutOf(w);
    Layout layout;
    layout.serial = ++nextSerial;
    return layout;
}

struct Entry {
    QWidget* widget;
    Layout layout;
};

// The remaining area while the side children take their strips (right and
// bottom exclusive).
struct Area {
    int l, t, r, b;
};

// Sizes are clamped to zero, so padding wider than the area gives an empty widget. An unchanged
// geometry returns early, which avoids a needless layout of the widget's children.
void Place(QWidget* w, int x, int y, int width, int height)
{
    const QRect target(x, y, std::max(0, width), std::max(0, height));
    if (w->geometry() == target) return;
    w->setGeometry(target);
    // A hidden widget gets its resize event only when shown: lay its own
    // children out now.
    Realign(w);
}

// Children on one side are ordered from their own edge inward: top children by rising y, bottom
// children by negated y, so the lowest one takes the bottom strip first.
int SortKey(const Entry& e)
{
    const QRect g = e.widget->geometry();
    switch (e.layout.align) {
    case Align::MostTop:
    case Align::Top:
        return g.y();
    case Align::MostBottom:
    case Align::Bottom:
        return -g.y();
    case Align::Left:
        return g.x();
    case Align::Right:
        return -g.x();
    default:
        return 0;
    }
}

// A top or bottom child keeps its height and a left or right child its width, and each stretches
// across the rest. E.g. with area top 0, a Top child of height 30 with padding top 2 and bottom 3
// sits at y 2, and the area top becomes 35.
void PlaceSide(const Entry& e, Area& a)
{
    QWidget* w = e.widget;
    const Padding& p = e.layout.padding;
    switch (e.layout.align) {
    case Align::MostTop:
    case Align::Top:
        Place(w, a.l + p.left, a.t + p.top, a.r - a.l - p.left - p.right, w->height());
        a.t += p.top + w->height() + p.bottom;
        break;
    case Align::MostBottom:
    case Align::Bottom: {
        // E.g. area bottom 200, height 20, padding bottom 5 and top 4: y is 175 and the area
        // bottom becomes 171.
        const int y = a.b - p.bottom - w->height();
        Place(w, a.l + p.left, y, a.r - a.l - p.left - p.right, w->height());
        a.b = y - p.top;
        break;
    }
    case Align::Left:
        Place(w, a.l + p.left, a.t + p.top, w->width(), a.b - a.t - p.top - p.bottom);
        a.l += p.left + w->width() + p.right;
        break;
    case Align::Right: {
        const int x = a.r - p.right - w->width();
        Place(w, x, a.t + p.top, w->width(), a.b - a.t - p.top - p.bottom);
        a.r = x - p.left;
        break;
    }
    default:
        break;
    }
}

// Client fills the remaining area minus its padding, Contents covers the whole parent regardless
// of the strips, and Center keeps its size and ignores its padding. Side children fall through to
// the default case.
void PlaceRest(const Entry& e, const Area& a, const QWidget* parent)
{
    QWidget* w = e.widget;
    const Padding& p = e.layout.padding;
    switch (e.layout.align) {
    case Align::Client:
        Place(w, a.l + p.left, a.t + p.top, a.r - a.l - p.left - p.right, a.b - a.t - p.top - p.bottom);
        break;
    case Align::Contents:
        Place(w, p.left, p.top, parent->width() - p.left - p.right,
              parent->height() - p.top - p.bottom);
        break;
    case Align::Center:
        Place(w, a.l + (a.r - a.l - w->width()) / 2, a.t + (a.b - a.t - w->height()) / 2,
              w->width(), w->height());
        break;
    case Align::None: {
        QRect g = w->geometry();
        const int anchors = e.layout.anchors;
        // Anchored right only, the gap stays fixed: with rightGap 10 and width 50, a parent of 400
        // puts the left edge at 340, and one of 500 puts it at 440. Anchored left and right, the
        // width stretches instead.
        if (anchors & AnchorRight) {
            if (anchors & AnchorLeft) g.setWidth(std::max(0, parent->width() - g.x() - e.layout.rightGap));
            else g.moveLeft(parent->width() - e.layout.rightGap - g.width());
        }
        if (anchors & AnchorBottom) {
            if (anchors & AnchorTop) g.setHeight(std::max(0, parent->height() - g.y() - e.layout.bottomGap));
            else g.moveTop(parent->height() - e.layout.bottomGap - g.height());
        }
        Place(w, g.x(), g.y(), g.width(), g.height());
        break;
    }
    default:
        break;
    }
}

// The entries come back sorted by serial. That order breaks ties in the stable sort of each side
// and sets the order of PlaceRest.
std::vector<Entry> AlignedChildren(const QWidget* parent)
{
    std::vector<Entry> entries;
    for (QObject* o : parent->children()) {
        if (!o->isWidgetType()) continue;
        auto* w = static_cast<QWidget*>(o);
        // A child hidden on purpose takes no room; one that is merely not
        // shown yet (created after its parent was shown) does.
        const bool hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (w->isWindow() || hidden || !HasLayout(w)) continue;
        entries.push_back({w, LayoutOf(w)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.layout.serial < b.layout.serial; });
    return entries;
}

} // namespace

void SetAlign(QWidget* w, Align align, Padding padding)
{
    Layout layout = LayoutForUpdate(w);
    layout.align = align;
    layout.padding = padding;
    StoreLayout(w, layout);
    // A widget without a parent stores its layout only: Realign returns at once for null.
    Realign(w->parentWidget());
}

Align AlignOf(const QWidget* w)
{
    return HasLayout(w) ? LayoutOf(w).align : Align::None;
}

void SetBounds(QWidget* w, int x, int y, int width, int height)
{
    // The stored layout is not touched: an aligned child is moved back on the next Realign, and an
    // anchored one keeps its gaps as taken by SetAnchors.
    w->setGeometry(x, y, width, height);
}

// Gaps are measured from the current geometries, so set the bounds before anchoring. Without a
// parent the gaps stay 0. No layout is run here.
void SetAnchors(QWidget* w, int anchors)
{
    Layout layout = LayoutForUpdate(w);
    layout.anchors = anchors;
    if (QWidget* parent = w->parentWidget()) {
        layout.rightGap = parent->width() - w->x() - w->width();
        layout.bottomGap = parent->height() - w->y() - w->height();
    }
    StoreLayout(w, layout);
}

void Realign(QWidget* parent)
{
    // Placing a child can resize it and lead back into Realign for a parent still being laid out;
    // the set makes such inner calls return at once.
    static QSet<QWidget*> busy;
    if (!parent || busy.contains(parent)) return;
    busy.insert(parent);
    std::vector<Entry> entries = AlignedChildren(parent);
    Area area{0, 0, parent->width(), parent->height()};
    // This order gives precedence: MostTop and MostBottom strips span the full width, while Left
    // and Right get only the height left between the top and bottom strips.
    static constexpr Align sides[] = {Align::MostTop, Align::MostBottom, Align::Top,
                                      Align::Bottom,  Align::Left,       Align::Right};
    for (Align side : sides) {
        std::vector<Entry> group;
        for (const Entry& e : entries)
            if (e.layout.align == side) group.push_back(e);
        std::stable_sort(group.begin(), group.end(),
                         [](const Entry& a, const Entry& b) { return SortKey(a) < SortKey(b); });
        for (const Entry& e : group) PlaceSide(e, area);
    }
    // This pass runs after every side has been placed, so Client and Center see the final
    // remaining area.
    for (const Entry& e : entries) PlaceRest(e, area, parent);
    busy.remove(parent);
}

} // namespace vg
