// Alignment of controls inside their parent, as the forms lay them out.
#include "platform/vg/Align.h"

#include <gtest/gtest.h>

#include <QWidget>

using vg::Align;

TEST(VgAlign, SidesTakeTheirStripsAndTheClientTheRest)
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show(); // a hidden window gets its resize events only when shown
    auto* top = new QWidget(&parent);
    top->resize(0, 62);
    vg::SetAlign(top, Align::Top, {13, 13, 13, 0});
    auto* bottom = new QWidget(&parent);
    bottom->resize(0, 35);
    vg::SetAlign(bottom, Align::Bottom, {13, 0, 13, 13});
    auto* left = new QWidget(&parent);
    left->resize(50, 0);
    vg::SetAlign(left, Align::Left, {10, 0, 0, 0});
    auto* client = new QWidget(&parent);
    vg::SetAlign(client, Align::Client, {0, 0, 10, 0});
    auto* outside = new QWidget(&parent);
    vg::SetAlign(outside, Align::Contents, {-13, -13, -13, -13});

    EXPECT_EQ(top->geometry(), QRect(13, 13, 374, 62));
    EXPECT_EQ(bottom->geometry(), QRect(13, 252, 374, 35));
    EXPECT_EQ(left->geometry(), QRect(10, 75, 50, 177));
    EXPECT_EQ(client->geometry(), QRect(60, 75, 330, 177));
    EXPECT_EQ(outside->geometry(), QRect(-13, -13, 426, 326));

    parent.resize(500, 200);
    EXPECT_EQ(client->geometry(), QRect(60, 75, 430, 77));
    top->hide(); // a hidden child takes no room
    EXPECT_EQ(left->geometry(), QRect(10, 0, 50, 152));
}

TEST(VgAlign, TopChildrenStackByPositionWithTiesInAlignmentOrder)
{
    // Each control is placed before it is aligned, as the category bar does.
    QWidget parent;
    parent.resize(100, 500);
    auto make = [&](int y, int h, Align a) {
        auto* w = new QWidget(&parent);
        w->setGeometry(0, y, 10, h);
        vg::SetAlign(w, a);
        return w;
    };
    QWidget* a = make(400, 30, Align::Top);     // alone: to the top
    QWidget* b = make(10, 20, Align::Top);      // below a's top: after it
    QWidget* c = make(490, 40, Align::MostTop); // most-top before every top
    QWidget* d = make(a->y(), 10, Align::Top);  // tie with a: after a, before b
    QWidget* e = make(b->y() - 1, 5, Align::Top); // just above b
    EXPECT_EQ(c->y(), 0);
    EXPECT_EQ(a->y(), 40);
    EXPECT_EQ(d->y(), 70);
    EXPECT_EQ(e->y(), 80);
    EXPECT_EQ(b->y(), 85);
}

TEST(VgAlign, AnchoredControlsFollowTheRightAndBottomEdges)
{
    QWidget parent;
    parent.resize(1263, 62);
    parent.show();
    auto* button = new QWidget(&parent);
    button->setGeometry(1240, 5, 18, 20);
    vg::SetAnchors(button, vg::AnchorTop | vg::AnchorRight);
    auto* stretched = new QWidget(&parent);
    stretched->setGeometry(10, 10, 100, 30);
    vg::SetAnchors(stretched, vg::AnchorLeft | vg::AnchorRight | vg::AnchorBottom);
    parent.resize(1400, 100);
    EXPECT_EQ(button->geometry(), QRect(1377, 5, 18, 20));
    EXPECT_EQ(stretched->geometry(), QRect(10, 48, 237, 30));
}
