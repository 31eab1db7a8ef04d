// Animated float properties of the forms' controls: the "animate and wait"
// call and the looping float animation.
#pragma once

#include <QObject>

class QVariantAnimation;
class QWidget;

namespace vg {

enum class FloatProperty {
    PositionX,   // left edge in the parent
    PositionY,   // top edge in the parent
    Width,
    Height,      // the top edge stays
    Opacity,     // 0 to 1
    RotateAngle, // degrees; pictures (vg::Image) only
};

double GetFloat(const QWidget* target, FloatProperty property);
void SetFloat(QWidget* target, FloatProperty property, double value);

// Animates the property from its current value to `to`, linearly over
// `seconds`, and returns when the animation has ended (or its control has
// gone). Meanwhile the caller's thread keeps processing events: timers,
// input and synchronised calls of workers run inside, and may call this
// again, nested.
void AnimateFloatWait(QWidget* target, FloatProperty property, double to, double seconds);

// An animation that runs a property from a start to a stop value over a
// duration, again and again, while it is enabled.
class FloatAnimation : public QObject {
    Q_OBJECT
public:
    FloatAnimation(QWidget* target, FloatProperty property, double start, double stop,
                   double seconds);

    // Enabling starts the animation from its start value; disabling stops it
    // where it is.
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }

private:
    QWidget* target_;
    FloatProperty property_;
    QVariantAnimation* animation_;
    bool enabled_ = false;
};

} // namespace vg
