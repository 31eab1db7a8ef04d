/*
 * Maps each FloatProperty onto widget geometry, opacity or an Image's rotation, and drives it with
 * a QVariantAnimation. AnimateFloatWait runs one pass inside a nested event loop and returns when
 * the pass ends or the target is destroyed. FloatAnimation is owned by its target and repeats
 * while enabled.
 */
#include "Animate.h"

#include "Image.h"
#include "Visual.h"

#include <QEventLoop>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace vg {

double GetFloat(const QWidget* target, FloatProperty property)
{
    switch (property) {
    case FloatProperty::PositionX: return target->x();
    case FloatProperty::PositionY: return target->y();
    case FloatProperty::Width: return target->width();
    case FloatProperty::Height: return target->height();
    case FloatProperty::Opacity: return Opacity(target);
    case FloatProperty::RotateAngle: {
        const auto* image = qobject_cast<const Image*>(target);
        // Widgets other than Image report an angle of 0 and ignore a new one.
        return image ? image->RotateAngle() : 0.0;
    }
    }
    return 0.0;
}

void SetFloat(QWidget* target, FloatProperty property, double value)
{
    // Geometry takes the nearest whole pixel, halves rounding away from zero (2.5 gives 3, -2.5
    // gives -3); opacity and angle take the value unrounded.
    const int whole = static_cast<int>(std::lround(value));
    switch (property) {
    case FloatProperty::PositionX: target->move(whole, target->y()); break;
    case FloatProperty::PositionY: target->move(target->x(), whole); break;
    case FloatProperty::Width: target->resize(std::max(0, whole), target->height()); break;
    case FloatProperty::Height: target->resize(target->width(), std::max(0, whole)); break;
    case FloatProperty::Opacity: SetOpacity(target, value); break;
    case FloatProperty::RotateAngle:
        if (auto* image = qobject_cast<Image*>(target)) image->SetRotateAngle(value);
        break;
    }
}

void AnimateFloatWait(QWidget* target, FloatProperty property, double to, double seconds)
{
    QPointer<QWidget> guard(target);
    QVariantAnimation animation;
    animation.setStartValue(GetFloat(target, property));
    animation.setEndValue(to);
    animation.setDuration(std::max(0, static_cast<int>(std::lround(seconds * 1000))));
    QObject::connect(&animation, &QVariantAnimation::valueChanged, [&](const QVariant& v) {
        if (guard) SetFloat(guard, property, v.toDouble());
    });
    QEventLoop loop;
    QObject::connect(&animation, &QAbstractAnimation::finished, &loop, &QEventLoop::quit);
    // A target deleted by a nested handler ends the wait, and the guard keeps later updates off
    // the deleted widget.
    QObject::connect(target, &QObject::destroyed, &loop, &QEventLoop::quit);
    animation.start();
    // If the animation already stopped inside start, finished has fired before exec could catch
    // it, so the loop is skipped instead of waiting for ever.
    if (animation.state() == QAbstractAnimation::Running) loop.exec();
    // The exact end value is set even if the last interpolated step fell short of it.
    if (guard) SetFloat(guard, property, to);
}

FloatAnimation::FloatAnimation(QWidget* target, FloatProperty property, double start, double stop,
                               double seconds)
    : QObject(target), target_(target), property_(property),
      animation_(new QVariantAnimation(this))
{
    animation_->setStartValue(start);
    animation_->setEndValue(stop);
    // The duration is not clamped here, unlike AnimateFloatWait. A loop count of -1 repeats
    // without end, each pass starting again at start.
    animation_->setDuration(static_cast<int>(std::lround(seconds * 1000)));
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { SetFloat(target_, property_, v.toDouble()); });
}

void FloatAnimation::SetEnabled(bool enabled)
{
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (enabled)
        animation_->start();
    else
        animation_->stop();
}

} // namespace vg
