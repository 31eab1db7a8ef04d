/*
 * Shows picture files as a horizontal strip of thumbnails: item i spans itemWidth_ pixels from
 * i*itemWidth_ minus scroll_. Adding, scrolling and resizing call ScheduleFeed. Its queued
 * FeedLoader hands ThumbnailLoader requests keyed by keyBase_ plus the item index, visible items
 * first, and PicturesReady takes the results back by the same key. Selection changes emit Change
 * except between BeginUpdate and EndUpdate, which nest. Clear raises keyBase_ past every key
 * issued so far, so results still arriving for removed items are dropped.
 */
#include "HorzImageListBox.h"

#include "ImageListItem.h"
#include "ThumbnailLoader.h"
#include "Visual.h"
#include "platform/Files.h"
#include "platform/Text.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <array>

namespace vg {

namespace {

constexpr int ItemMargin = 4;      // between an item's edge and its picture
constexpr int WheelNotch = 120;    // angle delta of one wheel step

} // namespace

HorzImageListBox::HorzImageListBox(QWidget* parent, int decodeThreads)
    : QWidget(parent), loader_(new ThumbnailLoader(this, decodeThreads))
{
    // Mouse tracking delivers moves without a pressed button, which the hover frame needs.
    setMouseTracking(true);
    connect(loader_, &ThumbnailLoader::Ready, this, &HorzImageListBox::PicturesReady);
}

HorzImageListBox::~HorzImageListBox()
{
    // The loader goes first, so no result arrives for a half-destroyed strip.
    delete loader_;
}

void HorzImageListBox::SetItemWidth(int width)
{
    // The width is at least 1, since IndexAt, NextToLoad and paintEvent divide by it; the scroll
    // is reclamped because MaxScroll depends on the width.
    itemWidth_ = std::max(1, width);
    scroll_ = std::clamp(scroll_, 0, MaxScroll());
    update();
}

bool HorzImageListBox::IsPictureFile(const QString& path)
{
    // On the bare name: a folder's dots do not count. Asked for every file
    // of a folder, so no file-system object is built for it.
    static const std::array<QLatin1StringView, 8> extensions = {
        QLatin1StringView("bmp"), QLatin1StringView("jpg"), QLatin1StringView("jpeg"), QLatin1StringView("png"),
        QLatin1StringView("tif"), QLatin1StringView("tiff"), QLatin1StringView("gif"), QLatin1StringView("ico")};
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A path with no slash gives -1 there, so any dot passes; a name ending in a dot gives an
    // empty extension, which matches nothing.
    if (dot < 0 || dot < path.lastIndexOf(QLatin1Char('/'))) return false;
    const QStringView extension = QStringView(path).mid(dot + 1);
    return std::any_of(extensions.begin(), extensions.end(), [&](QLatin1StringView e) {
        return extension.compare(e, Qt::CaseInsensitive) == 0;
    });
}

ImageListItem* HorzImageListBox::AddFile(const QString& path, const QString& text)
{
    if (!IsPictureFile(path)) return nullptr;
    // The index is the count before the push, so index_ is the item's position in items_.
    auto* item = new ImageListItem(this, path, Count());
    item->text_ = text;
    items_.push_back(item);
    update(ItemRect(item->index_));
    ScheduleFeed();
    // Only the first item of a strip is selected on its own.
    if (Count() != 1) return item;
    // Selecting runs the Change handlers, which may clear the strip.
    QPointer<ImageListItem> guard(item);
    Select(item);
    // This is null when the item was deleted during the Change handlers.
    return guard.data();
}

void HorzImageListBox::AddFolder(const QString& folder)
{
    AddPictures(FolderPictures(folder));
}

QStringList HorzImageListBox::FolderPictures(const QString& folder)
{
    // Folder "/pics" gives the prefix "/pics/", and "/pics/" stays as it is.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QStringList files;
    for (const platform::files::FolderEntry& entry : platform::files::ListFolder(platform::text::FromQString(folder))) {
        if (entry.IsFolder) continue;
        QString path = prefix + platform::text::ToQString(entry.Name);
        if (IsPictureFile(path)) files.push_back(std::move(path));
    }
    return files;
}

void HorzImageListBox::AddPictures(const QStringList& files)
{
    BeginUpdate();
    items_.reserve(items_.size() + static_cast<std::size_t>(files.size()));
    for (const QString& file : files) AddFile(file);
    // With updating_ raised, the selects made here only set the selection and repaint; no Change
    // is emitted.
    if (Count() > 0) Select(items_.front());
    EndUpdate();
}

void HorzImageListBox::Clear()
{
    loader_->CancelAll();
    // If keyBase_ is 0 and five items issued keys 0 to 4, keyBase_ becomes 6, and a late result
    // with key 3 falls below it and is skipped.
    keyBase_ += items_.size() + 1;
    inFlight_ = 0;
    loadCursor_ = 0;
    picturesDone_ = 0;
    selected_ = nullptr;
    hovered_ = -1;
    scroll_ = 0;
    // The items leave items_ before any of them is deleted, and clear makes the moved-from vector
    // surely empty.
    const std::vector<ImageListItem*> items = std::move(items_);
    items_.clear();
    for (ImageListItem* item : items) delete item;
    update();
}

void HorzImageListBox::BeginUpdate()
{
    ++updating_;
}

void HorzImageListBox::EndUpdate()
{
    // An unbalanced call leaves the counter at 0; only the outermost call repaints.
    if (updating_ > 0 && --updating_ == 0) update();
}

ImageListItem* HorzImageListBox::Item(int index) const
{
    return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

int HorzImageListBox::SelectedIndex() const
{
    return selected_ ? selected_->index_ : -1;
}

QString HorzImageListBox::SelectedFileName() const
{
    return selected_ ? selected_->fileName_ : QString();
}

void HorzImageListBox::Select(ImageListItem* item)
{
    // Selecting the selected item again emits nothing; null clears the selection without
    // scrolling.
    if (item == selected_) return;
    selected_ = item;
    if (item) ScrollIntoView(item->index_);
    update();
    if (!updating_) emit Change();
}

// ---- Geometry and scrolling ---------------------------------------------------

QRect HorzImageListBox::ItemRect(int index) const
{
    // With width 100 and scroll_ 250, item 3 starts at x 50.
    return QRect(index * itemWidth_ - scroll_, 0, itemWidth_, height());
}

int HorzImageListBox::IndexAt(QPoint position) const
{
    if (!rect().contains(position)) return -1;
    // x is at least 0 after the rect check, so the division never rounds a negative value; a point
    // past the last item gives -1.
    const int index = (position.x() + scroll_) / itemWidth_;
    return index < Count() ? index : -1;
}

int HorzImageListBox::MaxScroll() const
{
    // 20 items of 100 pixels in a 500-wide strip can scroll 1500 pixels; a strip wider than its
    // items cannot scroll.
    return std::max(0, Count() * itemWidth_ - width());
}

void HorzImageListBox::ScrollBy(int pixels)
{
    const int target = std::clamp(scroll_ + pixels, 0, MaxScroll());
    if (target == scroll_) return;
    scroll_ = target;
    update();
    // Items scrolled into view go ahead of the queue in NextToLoad.
    ScheduleFeed();
}

void HorzImageListBox::ScrollIntoView(int index)
{
    const QRect r = ItemRect(index);
    // right() is inclusive, hence +1: an item spanning 450 to 549 in a 500-wide strip scrolls by
    // 50.
    if (r.left() < 0)
        ScrollBy(r.left());
    else if (r.right() >= width())
        ScrollBy(r.right() + 1 - width());
}

QSize HorzImageListBox::PictureBox() const
{
    // The box is in device pixels, so thumbnails stay sharp on scaled screens; each side gives up
    // ItemMargin.
    const qreal ratio = devicePixelRatioF();
    return QSize(std::max(1, static_cast<int>((itemWidth_ - 2 * ItemMargin) * ratio)),
                 std::max(1, static_cast<int>((height() - 2 * ItemMargin) * ratio)));
}

// ---- Background decoding ------------------------------------------------------

void HorzImageListBox::ScheduleFeed()
{
    // Decoding starts once the caller is done: a folder's adds and the
    // picture its caller shows next do not compete with the decoders.
    if (feedScheduled_) return;
    // The flag merges every call made before the queued run into one FeedLoader.
    feedScheduled_ = true;
    QMetaObject::invokeMethod(this, [this] {
        feedScheduled_ = false;
        FeedLoader();
    }, Qt::QueuedConnection);
}

void HorzImageListBox::FeedLoader()
{
    // A few requests ahead of the pool keep it busy without queueing the
    // whole folder, so thumbnails scrolled into view come next.
    const int limit = loader_->ThreadCount() * 2;
    while (inFlight_ < limit) {
        ImageListItem* item = NextToLoad();
        if (!item) return;
        // The item is marked before the request, so NextToLoad does not hand it out again.
        item->state_ = ImageListItem::Picture::Loading;
        ++inFlight_;
        loader_->Request(keyBase_ + static_cast<std::uint64_t>(item->index_), item->fileName_,
                         PictureBox());
    }
}

ImageListItem* HorzImageListBox::NextToLoad()
{
    const int first = std::max(0, scroll_ / itemWidth_);
    // For an empty strip last is -1 and the loop is skipped; the range may include one item just
    // past the right edge.
    const int last = std::min(Count() - 1, (scroll_ + width()) / itemWidth_);
    for (int i = first; i <= last; ++i)
        if (items_[static_cast<std::size_t>(i)]->state_ == ImageListItem::Picture::NotLoaded)
            return items_[static_cast<std::size_t>(i)];
    // The cursor only moves forward past items already requested or done, so each call resumes
    // where the last one stopped.
    while (loadCursor_ < Count()) {
        ImageListItem* item = items_[static_cast<std::size_t>(loadCursor_)];
        if (item->state_ == ImageListItem::Picture::NotLoaded) return item;
        ++loadCursor_;
    }
    return nullptr;
}

// A batch of small pictures, all taken in at once: one repaint of the
// thumbnails in view that received theirs, one round of new requests.
void HorzImageListBox::PicturesReady(const std::vector<ThumbnailLoader::Result>& results)
{
    QRect dirty;
    int taken = 0;
    for (const ThumbnailLoader::Result& result : results) {
        // Results of thumbnails that a Clear removed have smaller keys.
        if (result.Key < keyBase_ || result.Key - keyBase_ >= static_cast<std::uint64_t>(Count())) continue;
        // The key minus keyBase_ is the item index the request was made for.
        ImageListItem* item = items_[static_cast<std::size_t>(result.Key - keyBase_)];
        item->picture_ = result.Image;
        // A null image marks the item unreadable, and it keeps the placeholder.
        item->state_ = result.Image.isNull() ? ImageListItem::Picture::Unreadable : ImageListItem::Picture::Loaded;
        ++taken;
        // Only the visible part of each updated item joins the repaint area.
        dirty |= ItemRect(item->index_) & rect();
    }
    if (taken == 0) return;
    // Stale results were skipped above, so only current requests are counted off; Clear has
    // already reset inFlight_ to 0.
    inFlight_ -= taken;
    picturesDone_ += taken;
    if (!dirty.isEmpty()) update(dirty);
    FeedLoader();
    // picturesDone_ reaches Count() once each item has a result, loaded or unreadable.
    if (picturesDone_ == Count()) emit AllPicturesDone();
}

// ---- Drawing ------------------------------------------------------------------

void HorzImageListBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    PaintStyledBackground(this, painter);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only items that meet the exposed rectangle are painted.
    const int first = std::max(0, (event->rect().left() + scroll_) / itemWidth_);
    const int last = std::min(Count() - 1, (event->rect().right() + scroll_) / itemWidth_);
    for (int i = first; i <= last; ++i) PaintItem(painter, *items_[static_cast<std::size_t>(i)]);
}

void HorzImageListBox::PaintItem(QPainter& painter, const ImageListItem& item) const
{
    const QRectF cell = QRectF(ItemRect(item.index_)).adjusted(ItemMargin, ItemMargin, -ItemMargin, -ItemMargin);
    // The skin's text colour marks the selected and the hovered thumbnail.
    const QColor accent = palette().color(QPalette::WindowText);
    if (item.state_ == ImageListItem::Picture::Loaded) {
        // The picture is fitted into the cell with its proportions kept and then centred: 200×100
        // in a 92×92 cell is drawn 92×46.
        const QSizeF size = QSizeF(item.picture_.size()).scaled(cell.size(), Qt::KeepAspectRatio);
        const QRectF target(cell.center().x() - size.width() / 2, cell.center().y() - size.height() / 2,
                            size.width(), size.height());
        painter.drawImage(target, item.picture_);
    } else {
        QColor placeholder = accent;
        placeholder.setAlpha(40);
        // Items not loaded, loading or unreadable get a faint box inset 6 more pixels.
        painter.fillRect(cell.adjusted(6, 6, -6, -6), placeholder);
    }
    const bool selected = &item == selected_;
    if (!selected && item.index_ != hovered_) return;
    QColor frame = accent;
    // A selected item gets an opaque 2-pixel frame; a hovered one only gets a translucent 1-pixel
    // frame.
    if (!selected) frame.setAlpha(120);
    painter.setPen(QPen(frame, selected ? 2 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(ItemRect(item.index_)).adjusted(2, 2, -2, -2), 3, 3);
}

// ---- Mouse --------------------------------------------------------------------

void HorzImageListBox::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    pressed_ = event->button() == Qt::LeftButton;
    if (!pressed_) return;
    // Selection happens on press; Click follows on a release anywhere in the strip, not
    // necessarily over the same item.
    if (ImageListItem* item = Item(IndexAt(event->position().toPoint()))) Select(item);
}

void HorzImageListBox::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) emit Click();
}

void HorzImageListBox::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const int index = IndexAt(event->position().toPoint());
    if (index == hovered_) return;
    // Both the old and the new hovered item repaint, so the frame moves.
    if (hovered_ >= 0) update(ItemRect(hovered_));
    hovered_ = index;
    if (hovered_ >= 0) update(ItemRect(hovered_));
}

void HorzImageListBox::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (hovered_ >= 0) update(ItemRect(hovered_));
    hovered_ = -1;
}

void HorzImageListBox::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QPoint delta = event->angleDelta();
    // The vertical delta is used first, and a horizontal-only wheel also scrolls: one notch up
    // (120) with items 100 wide scrolls back by 100 pixels.
    const int steps = delta.y() != 0 ? delta.y() : delta.x();
    // One notch scrolls one thumbnail; finer wheels scroll in proportion.
    ScrollBy(-steps * itemWidth_ / WheelNotch);
}

void HorzImageListBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A wider strip can lower MaxScroll, and newly shown items need requests.
    scroll_ = std::clamp(scroll_, 0, MaxScroll());
    ScheduleFeed();
}

} // namespace vg
