// A horizontal track bar whose value is a real number within its range. It
// reports every change, also while the thumb is dragged.
#pragma once

#include <QSlider>

namespace vg {

class TrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TrackBar(QWidget* parent);

    void SetRange(double min, double max);
    // Values outside the range are taken as its nearer end.
    void SetValue(double value);
    double Value() const;

signals:
    void Changed(double value);
};

} // namespace vg
