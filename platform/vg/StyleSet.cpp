/*
 * Loads a style set's sheet from a file or resource, reading its bytes as UTF-8.
 */
#include "StyleSet.h"

#include <QFile>

namespace vg {

StyleSet StyleSet::FromFile(QString name, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return StyleSet(std::move(name), QString());
    return StyleSet(std::move(name), QString::fromUtf8(file.readAll()));
}

} // namespace vg
