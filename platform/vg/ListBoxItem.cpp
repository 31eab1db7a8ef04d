/*
 * Registers the item with its list on construction and unregisters it on destruction; a click
 * selects it through the list before Click is emitted, so handlers already see it selected.
 */
#include "ListBoxItem.h"

#include "ListBox.h"
#include "Visual.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace vg {

ListBoxItem::ListBoxItem(ListBox* list) : ClickableWidget(list), list_(list)
{
    setProperty("selected", false);
    list_->Add(this);
}

ListBoxItem::~ListBoxItem()
{
    list_->Remove(this);
}

void ListBoxItem::SetSelectedLook(bool selected)
{
    selected_ = selected;
    // The style set draws a selected item by [selected="true"].
    setProperty("selected", selected);
    // Re-polishing makes the style set read the changed property again.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void ListBoxItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintStyledBackground(this, painter);
}

void ListBoxItem::Clicked()
{
    list_->Select(this);
    emit Click();
}

} // namespace vg
