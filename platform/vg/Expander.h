// A box with a caption bar that folds its content away. The caption bar is
// the top HeaderHeight pixels; the content area, where controls go, begins
// below it. A click on the caption bar folds or unfolds the box; folded, the
// box is only as high as its caption bar.
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace vg {

class Expander : public QWidget {
    Q_OBJECT
public:
    static constexpr int HeaderHeight = 25;

    explicit Expander(QWidget* parent);

    // The caption shows the text as it stands, "&" included.
    void SetText(const QString& text);
    QString Text() const;
    // Caption alignment: near (left) or centred.
    void SetTextAlignNear(bool near);

    // The content area: controls are its children, laid out in it.
    QWidget* Content() const { return content_; }

    bool IsExpanded() const { return expanded_; }
    void SetExpanded(bool expanded);
    // The unfolded height (the box's height while it is unfolded).
    void SetExpandedHeight(int height);
    int ExpandedHeight() const { return expandedHeight_; }

signals:
    void ExpandedChanged(bool expanded);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* caption_;
    QString text_;
    QWidget* content_;
    bool expanded_ = true;
    int expandedHeight_ = 100;
};

} // namespace vg
