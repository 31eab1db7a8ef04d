// A picture scaled to fit the control, keeping its proportions, turned by
// RotateAngle degrees about the control's centre.
#pragma once

#include "ClickableWidget.h"

#include <QImage>
#include <QWidget>

namespace vg {

class Image : public ClickableWidget {
    Q_OBJECT
public:
    explicit Image(QWidget* parent);

    void SetImage(const QImage& image);
    const QImage& GetImage() const { return image_; }

    void SetRotateAngle(double degrees);
    double RotateAngle() const { return angle_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    double angle_ = 0;
};

} // namespace vg
