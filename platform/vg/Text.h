// A text drawn with its own fill: one colour or a top-to-bottom gradient.
// It may hold other controls (a text can be a container in the pack).
#pragma once

#include "Visual.h"

#include "ClickableWidget.h"

#include <QWidget>

#include <optional>

namespace vg {

enum class TextAlign { Near, Center, Far };

class Text : public ClickableWidget {
    Q_OBJECT
public:
    explicit Text(QWidget* parent, const QString& text = QString());

    void SetText(const QString& text);
    const QString& GetText() const { return text_; }

    void SetFill(const QColor& color);
    void SetFill(const Gradient& gradient);
    // The fill colour (the first colour of a gradient fill).
    QColor FillColor() const { return gradient_ ? gradient_->first : color_; }

    void SetFontSize(int pixelSize);
    void SetBold(bool bold);
    void SetHorzAlign(TextAlign align);
    void SetVertAlign(TextAlign align);
    void SetWordWrap(bool wrap);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_{Qt::black};
    std::optional<Gradient> gradient_;
    TextAlign horz_ = TextAlign::Center;
    TextAlign vert_ = TextAlign::Center;
    bool wordWrap_ = false;
};

} // namespace vg
