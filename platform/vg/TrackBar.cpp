/*
 * Maps real values onto an integer slider at 1000 steps per unit. It takes no focus, pages by 10
 * units and steps by 1 unit.
 */
#include "TrackBar.h"

#include <cmath>

namespace vg {

namespace {

// Steps of the underlying slider per unit of value.
constexpr double Scale = 1000.0;

int ToSteps(double value)
{
    // Rounds to the nearest step: 2.5 becomes 2500, and 0.0004 becomes 0.
    return static_cast<int>(std::lround(value * Scale));
}

} // namespace

TrackBar::TrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setPageStep(ToSteps(10));
    setSingleStep(ToSteps(1));
    // Each slider change is converted back to a real value: 2500 steps are reported as 2.5.
    connect(this, &QSlider::valueChanged, this, [this](int steps) { emit Changed(steps / Scale); });
}

void TrackBar::SetRange(double min, double max)
{
    setRange(ToSteps(min), ToSteps(max));
}

void TrackBar::SetValue(double value)
{
    // The bounds come from the slider's rounded integer range, so the clamp uses the same ends the
    // slider keeps.
    value = std::clamp(value, minimum() / Scale, maximum() / Scale);
    setValue(ToSteps(value));
}

double TrackBar::Value() const
{
    return value() / Scale;
}

} // namespace vg
