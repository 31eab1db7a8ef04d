/*
 * Holds one thumbnail's data; selection lives only in the strip's selected pointer, so the item
 * asks the strip and hands changes to it.
 */
#include "ImageListItem.h"

#include "HorzImageListBox.h"

namespace vg {

ImageListItem::ImageListItem(HorzImageListBox* box, QString fileName, int index)
    : QObject(box), box_(box), fileName_(std::move(fileName)), index_(index)
{
}

bool ImageListItem::IsSelected() const
{
    return box_->Selected() == this;
}

void ImageListItem::SetIsSelected(bool selected)
{
    if (selected)
        box_->Select(this);
    else if (IsSelected())
        box_->Select(nullptr);
}

} // namespace vg
