/*
 * A spinning busy indicator: while enabled, a timer moves step_ on every 80 ms and repaints.
 * paintEvent draws twelve lines around the centre, with alpha falling by how far each line lags
 * behind the step.
 */
#include "AniIndicator.h"

#include <QPainter>

#include <cmath>

namespace vg {

namespace {

constexpr int Lines = 12;
constexpr int StepMs = 80;

} // namespace

AniIndicator::AniIndicator(QWidget* parent) : QWidget(parent)
{
    timer_.setInterval(StepMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // The step wraps from 11 back to 0.
        step_ = (step_ + 1) % Lines;
        update();
    });
}

void AniIndicator::SetAnimationEnabled(bool enabled)
{
    if (enabled)
        timer_.start();
    else
        timer_.stop();
}

void AniIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = std::min(width(), height()) / 2.0;
    painter.translate(width() / 2.0, height() / 2.0);
    QColor color = palette().color(QPalette::WindowText);
    for (int i = 0; i < Lines; ++i) {
        // The line at the current step is brightest; the ones behind it fade.
        const int age = (step_ - i + Lines) % Lines;
        color.setAlphaF(1.0 - 0.8 * age / Lines);
        painter.setPen(QPen(color, std::max(2.0, radius / 8), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.5), QPointF(0, -radius * 0.9));
        painter.rotate(360.0 / Lines);
    }
}

} // namespace vg
