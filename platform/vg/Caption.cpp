/*
 * Doubling turns "R&D" into "R&&D", which a caption shows as "R&D".
 */
#include "Caption.h"

namespace vg {

QString LiteralCaption(const QString& text)
{
    QString caption = text;
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    return caption;
}

} // namespace vg
