// The horizontal thumbnail strip: a framed row of thumbnails, each of the
// item width, numbered from 0 in the order they were added, at most one of
// them selected. No scroll bars: the wheel scrolls the row, and a newly
// selected thumbnail is scrolled into view. File names are not drawn.
//
// Small pictures are decoded in the background (ThumbnailLoader), those in
// view first, and kept with their thumbnails; the UI thread never decodes,
// and takes in the pictures finished meanwhile together, with one repaint.
//
// Change fires whenever the selection changes, except inside a bulk update
// (BeginUpdate/EndUpdate) and on Clear. Handlers may run the event loop;
// thumbnails can be added or cleared meanwhile.
#pragma once

#include "ThumbnailLoader.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

namespace vg {

class ImageListItem;

class HorzImageListBox : public QWidget {
    Q_OBJECT
public:
    explicit HorzImageListBox(QWidget* parent, int decodeThreads = 0);
    ~HorzImageListBox() override;

    void SetItemWidth(int width);
    int ItemWidth() const { return itemWidth_; }

    // True when the file's extension, lower-cased, is one of .bmp, .jpg,
    // .jpeg, .png, .tif, .tiff, .gif and .ico.
    static bool IsPictureFile(const QString& path);

    // Adds a thumbnail for the file when it passes IsPictureFile; nullptr
    // otherwise. The thumbnail carries `text` from the start. When the strip
    // then holds exactly one thumbnail, it is selected, so Change fires
    // (outside a bulk update) before this returns, and its handlers find the
    // text already there. The result is nullptr also when a handler of that
    // Change cleared the strip.
    ImageListItem* AddFile(const QString& path, const QString& text = QString());
    // Adds every file of the folder (not of its sub-folders) in the order
    // the platform lists a folder (platform::files::ListFolder: name order,
    // ignoring case), through AddFile, in one bulk update; thumbnail 0 is
    // selected afterwards. No Change fires. The same as
    // AddPictures(FolderPictures(folder)).
    void AddFolder(const QString& folder);
    // The full paths of the folder's files (not of its sub-folders) that
    // pass IsPictureFile, in the order AddFolder adds them. Touches no
    // strip, so a large folder can be listed on another thread.
    static QStringList FolderPictures(const QString& folder);
    // Adds the files, which pass IsPictureFile, in one bulk update;
    // thumbnail 0 is selected afterwards. No Change fires.
    void AddPictures(const QStringList& files);
    // Removes every thumbnail; none is selected. No Change fires.
    void Clear();

    void BeginUpdate();
    void EndUpdate();

    int Count() const { return static_cast<int>(items_.size()); }
    ImageListItem* Item(int index) const;
    ImageListItem* Selected() const { return selected_; }
    int SelectedIndex() const;
    // The selected thumbnail's file, "" when none is selected.
    QString SelectedFileName() const;

    // Thumbnails whose small picture has been decoded (or found unreadable).
    int PicturesDone() const { return picturesDone_; }
    // The threads that decode the small pictures.
    int DecodeThreads() const { return loader_->ThreadCount(); }

signals:
    void Change();
    // A left click on the strip.
    void Click();
    // Every thumbnail's small picture has been decoded (or found unreadable).
    void AllPicturesDone();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ImageListItem;
    void Select(ImageListItem* item);

    QRect ItemRect(int index) const;
    int IndexAt(QPoint position) const;
    void ScrollBy(int pixels);
    void ScrollIntoView(int index);
    int MaxScroll() const;
    QSize PictureBox() const;
    void PaintItem(QPainter& painter, const ImageListItem& item) const;

    void ScheduleFeed();
    void FeedLoader();
    ImageListItem* NextToLoad();
    void PicturesReady(const std::vector<ThumbnailLoader::Result>& results);

    std::vector<ImageListItem*> items_;
    ImageListItem* selected_ = nullptr;
    int itemWidth_ = 110;
    int scroll_ = 0;   // pixels of the row scrolled off to the left
    int hovered_ = -1;
    bool pressed_ = false;
    int updating_ = 0;

    ThumbnailLoader* loader_;
    // Keys of the loader: thumbnail number + keyBase_, so results that
    // arrive after a Clear (smaller keys) are recognised and dropped.
    std::uint64_t keyBase_ = 0;
    int inFlight_ = 0;
    bool feedScheduled_ = false;
    int loadCursor_ = 0; // no thumbnail before it is still to be requested
    int picturesDone_ = 0;
};

} // namespace vg
