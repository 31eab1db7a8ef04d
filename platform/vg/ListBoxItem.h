// One item of a ListBox. It carries a value of the form's choosing (Tag) and
// reports clicks; a click also selects it in its list.
#pragma once

#include "ClickableWidget.h"

#include <QVariant>
#include <QWidget>

namespace vg {

class ListBox;

class ListBoxItem : public ClickableWidget {
    Q_OBJECT
public:
    explicit ListBoxItem(ListBox* list);
    ~ListBoxItem() override;

    QVariant Tag;

    bool IsSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A click also selects the item in its list.
    void Clicked() override;

private:
    friend class ListBox;
    void SetSelectedLook(bool selected);

    ListBox* list_;
    bool selected_ = false;
};

} // namespace vg
