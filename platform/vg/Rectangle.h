// A rectangle filled with a colour or a top-to-bottom gradient.
#pragma once

#include "Visual.h"

#include <QWidget>

namespace vg {

class Rectangle : public QWidget {
    Q_OBJECT
public:
    explicit Rectangle(QWidget* parent);

    void SetFill(const Gradient& gradient);
    const Gradient& Fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Gradient fill_{Qt::white, Qt::white};
};

} // namespace vg
