// A list box that shows its items in a grid of columns, row by row, each
// item of the same size. A click on an item selects it.
#pragma once

#include <QSize>
#include <QWidget>

#include <vector>

namespace vg {

class ListBoxItem;

class ListBox : public QWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent);
    ~ListBox() override;

    void SetColumns(int columns);
    void SetItemSize(QSize size);

    // Between the two calls, added items are not laid out.
    void BeginUpdate();
    void EndUpdate();

    int Count() const { return static_cast<int>(items_.size()); }
    ListBoxItem* Item(int index) const;
    ListBoxItem* Selected() const { return selected_; }
    void Select(ListBoxItem* item);

signals:
    // A key pressed while the list has the keyboard focus: the key code
    // (Qt::Key) and its character (0 when it has none).
    void KeyDown(int key, QChar keyChar);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class ListBoxItem;
    void Add(ListBoxItem* item);
    void Remove(ListBoxItem* item);
    void Relayout();

    std::vector<ListBoxItem*> items_;
    ListBoxItem* selected_ = nullptr;
    int columns_ = 1;
    QSize itemSize_{60, 60};
    int updating_ = 0;
};

} // namespace vg
