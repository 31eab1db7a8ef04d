// One item of a ListBox. It carries a value of the form's choosing (Tag) and
// reports clicks; a click also selects it in its list.
#pragma once

#include "ClickTracker.h"

#include <QVariant>
#include <QWidget>

namespace vg {

class ListBox;

class ListBoxItem : public QWidget {
    Q_OBJECT
public:
    explicit ListBoxItem(ListBox* list);
    ~ListBoxItem() override;

    QVariant Tag;

    bool IsSelected() const { return selected_; }

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class ListBox;
    void SetSelectedLook(bool selected);

    ListBox* list_;
    bool selected_ = false;
    ClickTracker click_;
};

} // namespace vg
