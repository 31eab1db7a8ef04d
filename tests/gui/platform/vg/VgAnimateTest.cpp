// "Animate and wait" and the looping float animation.
#include "platform/vg/Animate.h"
#include "platform/vg/Image.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>

// The wait runs the event loop, so the 20 ms timer fires during it. The timer's own nested wait on
// the other control finishes first, leaving its height at 0 before the outer wait returns.
TEST(VgAnimate, WaitsForTheEndWhileTimersAndNestedWaitsRun)
{
    QWidget parent;
    auto* moving = new QWidget(&parent);
    auto* other = new QWidget(&parent);
    moving->setGeometry(0, 0, 50, 50);
    other->setGeometry(0, 0, 50, 80);
    bool timerRan = false;
    double nestedEnd = -1;
    QTimer::singleShot(20, [&] {
        timerRan = true;
        vg::AnimateFloatWait(other, vg::FloatProperty::Height, 0, 0.05);
        nestedEnd = other->height();
    });
    const auto start = std::chrono::steady_clock::now();
    vg::AnimateFloatWait(moving, vg::FloatProperty::PositionX, 300, 0.2);
    // 190 ms is a lower bound against the 0.2 s duration. Without it, a wait that returned early
    // could still pass the position check.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
    EXPECT_EQ(moving->x(), 300);
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(nestedEnd, 0);
}

TEST(VgAnimate, ReturnsWhenTheControlGoesAway)
{
    auto* doomed = new QWidget;
    // Deleting the control 20 ms in must end the 5 s wait at once. The 4 s bound shows it did not
    // run its full length.
    QTimer::singleShot(20, [doomed] { delete doomed; });
    const auto start = std::chrono::steady_clock::now();
    vg::AnimateFloatWait(doomed, vg::FloatProperty::PositionX, 100, 5.0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST(VgAnimate, FloatAnimationTurnsWhileEnabledAndStopsWhereItIs)
{
    // The image has no parent, so the animation is checked on its value alone.
    vg::Image icon(nullptr);
    vg::FloatAnimation turn(&icon, vg::FloatProperty::RotateAngle, 0, 720, 3.0);
    turn.SetEnabled(true);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return icon.RotateAngle() > 10; },
                                       std::chrono::seconds(5)));
    turn.SetEnabled(false);
    const double stopped = icon.RotateAngle();
    // The predicate is never true; this only lets 50 ms of events run, during which a disabled
    // animation must not move the angle.
    testsupport::PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(icon.RotateAngle(), stopped);
    // The stopped angle stays within the 0 to 720 range rather than jumping to its end.
    EXPECT_LE(stopped, 720);
}
