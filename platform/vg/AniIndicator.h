// A busy indicator: a ring of lines whose highlight turns while the
// indicator's animation is enabled.
#pragma once

#include <QTimer>
#include <QWidget>

namespace vg {

class AniIndicator : public QWidget {
    Q_OBJECT
public:
    explicit AniIndicator(QWidget* parent);

    void SetAnimationEnabled(bool enabled);
    bool AnimationEnabled() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
};

} // namespace vg
