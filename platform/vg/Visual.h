// What every visual object of the forms has, whatever widget it is: colours
// in the pack's text form, two-point gradients, the named look it asks the
// style set for, whether it takes the mouse, its opacity and the forms' font.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QString>

#include <string_view>

class QKeyEvent;
class QPainter;
class QWidget;

namespace vg {

// "#AARRGGBB" (alpha, red, green, blue); an invalid text gives an invalid
// colour.
QColor ColorFromText(std::string_view text);
// The colour as "#AARRGGBB".
QString ColorText(const QColor& color);

// A linear gradient from the top (first colour) to the bottom (second).
struct Gradient {
    QColor first;
    QColor second;
};
QBrush GradientBrush(const Gradient& gradient, const QRectF& rect);

// The named look that the widget asks the style set for ("ToolTopStyle1").
// A style sheet selects it as [styleLookup="ToolTopStyle1"]; a set that has
// no such look leaves the widget with the look of its class.
void SetStyleLookup(QWidget* w, const QString& name);
QString StyleLookup(const QWidget* w);

// Draws the background and border that the style set gives the widget; call
// from a paintEvent. Nothing is drawn when the set gives none.
void PaintStyledBackground(QWidget* w, QPainter& painter);

// The character a key event typed, or 0 when it typed none: what the forms'
// key handlers get beside the key code.
QChar KeyChar(const QKeyEvent* event);

// A widget that ignores the mouse lets clicks through to what lies below.
void SetHitTest(QWidget* w, bool hitTest);

// Opacity 0 to 1 of the widget and its children. At 0 the widget is not
// drawn but still takes clicks.
void SetOpacity(QWidget* w, double opacity);
double Opacity(const QWidget* w);

// The forms' font: SimSun (宋体) where installed, else the nearest installed
// CJK font.
QFont SongFont(int pixelSize, bool bold = false);

} // namespace vg
