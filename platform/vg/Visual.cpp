/*
 * Holds helpers shared by the vg widgets: colour text parsing and formatting, vertical gradient
 * brushes, named style lookups, styled backgrounds, mouse transparency, opacity through a graphics
 * effect, the CJK font list and a key's character.
 */
#include "Visual.h"

#include <QKeyEvent>

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

namespace vg {

QColor ColorFromText(std::string_view text)
{
    // Only exactly "#" followed by eight hex digits is accepted; a six-digit "#RRGGBB" gives an
    // invalid colour.
    if (text.size() != 9 || text[0] != '#') return {};
    bool ok = false;
    // "#80FF0000" parses to 0x80FF0000, which is red at alpha 128.
    const uint argb = QString::fromLatin1(text.data() + 1, 8).toUInt(&ok, 16);
    return ok ? QColor::fromRgba(argb) : QColor();
}

QString ColorText(const QColor& color)
{
    // The value is zero-padded to eight upper-case hex digits: opaque black gives "#FF000000".
    return QStringLiteral("#%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

QBrush GradientBrush(const Gradient& gradient, const QRectF& rect)
{
    // Running from top-left to bottom-left makes the gradient vertical only.
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, gradient.first);
    g.setColorAt(1, gradient.second);
    return QBrush(g);
}

void SetStyleLookup(QWidget* w, const QString& name)
{
    w->setProperty("styleLookup", name);
    // Attribute selectors are matched when the widget is polished.
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

QString StyleLookup(const QWidget* w)
{
    return w->property("styleLookup").toString();
}

void PaintStyledBackground(QWidget* w, QPainter& painter)
{
    QStyleOption option;
    option.initFrom(w);
    // PE_Widget with the widget's own option draws whatever background and border its style sheet
    // gives.
    w->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, w);
}

void SetHitTest(QWidget* w, bool hitTest)
{
    // A widget that is transparent to mouse events passes them to whatever lies beneath it.
    w->setAttribute(Qt::WA_TransparentForMouseEvents, !hitTest);
}

void SetOpacity(QWidget* w, double opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    // At full opacity the effect is removed (QWidget deletes it), so the widget carries no effect
    // and Opacity reads 1 again.
    if (opacity >= 1.0) {
        if (effect) w->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        // The effect is created with the widget as its parent and installed once, then reused on
        // later calls.
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

double Opacity(const QWidget* w)
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(w->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

QFont SongFont(int pixelSize, bool bold)
{
    QFont font;
    // Families are tried in order, so SimSun wins wherever it is installed.
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("NSimSun"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Droid Sans Fallback")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QChar KeyChar(const QKeyEvent* event)
{
    const QString text = event->text();
    // Only the first character of the event's text is kept.
    return text.isEmpty() ? QChar() : text.front();
}

} // namespace vg
