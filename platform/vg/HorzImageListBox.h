// The horizontal thumbnail strip: a framed row of thumbnails, each of the
// item width. This part draws the strip; its items come with the picture
// browsing.
#pragma once

#include <QWidget>

namespace vg {

class HorzImageListBox : public QWidget {
    Q_OBJECT
public:
    explicit HorzImageListBox(QWidget* parent);

    void SetItemWidth(int width) { itemWidth_ = width; }
    int ItemWidth() const { return itemWidth_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int itemWidth_ = 110;
};

} // namespace vg
