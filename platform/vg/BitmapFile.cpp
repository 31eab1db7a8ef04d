#include "BitmapFile.h"

#include "GifWriter.h"

#include <QFileInfo>
#include <QImageWriter>

namespace vg {

QByteArray FormatOfFileName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    const QString extension = name.mid(dot + 1).toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg")) return "jpeg";
    if (extension == QLatin1String("bmp")) return "bmp";
    if (extension == QLatin1String("png")) return "png";
    if (extension == QLatin1String("tif") || extension == QLatin1String("tiff")) return "tiff";
    if (extension == QLatin1String("gif")) return "gif";
    return {};
}

SaveResult SaveBitmap(const QImage& image, const QString& path)
{
    const QByteArray format = FormatOfFileName(path);
    if (format.isEmpty()) return SaveResult::NotAPictureType;
    if (image.isNull()) return SaveResult::WriteFailed;
    if (format == "gif") return GifWriter::Write(image, path) ? SaveResult::Saved : SaveResult::WriteFailed;
    QImageWriter writer(path, format);
    return writer.write(image) ? SaveResult::Saved : SaveResult::WriteFailed;
}

} // namespace vg
