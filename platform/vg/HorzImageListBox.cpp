#include "HorzImageListBox.h"

#include "Visual.h"

#include <QPainter>

namespace vg {

HorzImageListBox::HorzImageListBox(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
}

void HorzImageListBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintStyledBackground(this, painter);
}

} // namespace vg
