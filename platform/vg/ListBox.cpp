/*
 * Keeps the items in the order they were added and places each one, as a child, in the grid cell
 * its index gives; items register and unregister themselves, and the list tracks one selected item
 * whose look it switches.
 */
#include "ListBox.h"

#include "Align.h"
#include "ListBoxItem.h"
#include "Visual.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace vg {

ListBox::ListBox(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

ListBox::~ListBox()
{
    // The items unregister themselves; they must go while the list is whole.
    const std::vector<ListBoxItem*> items = items_;
    // Deletes from a copy, since each item's Remove erases from items_ and would invalidate a loop
    // over it.
    for (ListBoxItem* item : items) delete item;
}

void ListBox::SetColumns(int columns)
{
    // At least one column, so Relayout never divides by zero.
    columns_ = std::max(1, columns);
    Relayout();
}

void ListBox::SetItemSize(QSize size)
{
    itemSize_ = size;
    Relayout();
}

void ListBox::BeginUpdate()
{
    ++updating_;
}

void ListBox::EndUpdate()
{
    // Only the outermost EndUpdate lays out; an unmatched one does nothing.
    if (updating_ > 0 && --updating_ == 0) Relayout();
}

ListBoxItem* ListBox::Item(int index) const
{
    return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

void ListBox::Select(ListBoxItem* item)
{
    if (item == selected_) return;
    if (selected_) selected_->SetSelectedLook(false);
    selected_ = item;
    if (selected_) selected_->SetSelectedLook(true);
}

void ListBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintStyledBackground(this, painter);
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    emit KeyDown(event->key(), KeyChar(event));
    event->accept();
}

void ListBox::Add(ListBoxItem* item)
{
    items_.push_back(item);
    if (!updating_) Relayout();
}

void ListBox::Remove(ListBoxItem* item)
{
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    // A removed selected item leaves none selected, and its look is not switched.
    if (selected_ == item) selected_ = nullptr;
    if (!updating_) Relayout();
}

void ListBox::Relayout()
{
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // With 2 columns of 60×60, item 4 lands in row 2, column 0, at (0, 120).
        const int row = static_cast<int>(i) / columns_;
        const int column = static_cast<int>(i) % columns_;
        items_[i]->setGeometry(column * itemSize_.width(), row * itemSize_.height(),
                               itemSize_.width(), itemSize_.height());
        // An item of a list not shown yet gets its resize event later.
        Realign(items_[i]);
    }
}

} // namespace vg
