// One thumbnail of a HorzImageListBox: the full path of its picture file, a
// text of the form's choosing (not drawn), its number in the strip and its
// small picture once the background decode has delivered it.
//
// Items belong to their strip, which deletes them when it is cleared; hold
// them in a QPointer across anything that may run the event loop.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

namespace vg {

class HorzImageListBox;

class ImageListItem : public QObject {
    Q_OBJECT
public:
    const QString& FileName() const { return fileName_; }
    const QString& GetText() const { return text_; }
    void SetText(const QString& text) { text_ = text; }

    // Its number in the strip, from 0 in the order of adding.
    int GetIndex() const { return index_; }

    bool IsSelected() const;
    // Selecting makes this the strip's one selected thumbnail and fires the
    // strip's Change when that changes the selection (not inside a bulk
    // update); selecting the selected thumbnail does nothing. Deselecting
    // the selected thumbnail leaves none selected.
    void SetIsSelected(bool selected);

    enum class Picture { NotLoaded, Loading, Loaded, Unreadable };
    Picture PictureState() const { return state_; }
    const QImage& SmallPicture() const { return picture_; }

private:
    friend class HorzImageListBox;
    ImageListItem(HorzImageListBox* box, QString fileName, int index);

    HorzImageListBox* box_;
    QString fileName_;
    QString text_;
    int index_;
    Picture state_ = Picture::NotLoaded;
    QImage picture_;
};

} // namespace vg
