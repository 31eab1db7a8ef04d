/*
 * Reads and saves pictures through Qt's image reader and writer, and picks the save format from
 * the file extension. SaveBitmap asks FormatOfFileName first. It hands GIF to GifWriter, which Qt
 * cannot write, and every other format to QImageWriter, with JpegQuality set for JPEG.
 * ReadBitmapWaiting wraps ReadBitmap in platform::UiThread::RunAside. Each failure is logged to
 * the Pictures category.
 */
#include "BitmapFile.h"

#include "GifWriter.h"
#include "platform/Log.h"
#include "platform/UiThread.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

namespace vg {

QByteArray FormatOfFileName(const QString& path)
{
    // Only the bare file name is searched, so a dot in a folder name never counts:
    // "shots.v2/photo.JPG" gives "jpeg", and a name with no dot gives an empty array.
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

QImage ReadBitmap(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        qCWarning(platform::log::Pictures) << "cannot read the picture" << platform::log::Escaped(path) << ":"
                                           << reader.errorString();
    return image;
}

QImage ReadBitmapWaiting(const QString& path)
{
    QImage image;
    // image is captured by reference, so the lambda must have finished before the return reads it.
    platform::UiThread::RunAside([&] { image = ReadBitmap(path); });
    return image;
}

SaveResult SaveBitmap(const QImage& image, const QString& path)
{
    const QByteArray format = FormatOfFileName(path);
    // The extension is checked before the picture, so a bad name reports NotAPictureType even for
    // a null image.
    if (format.isEmpty()) {
        qCWarning(platform::log::Pictures) << "picture not saved:" << path
                                           << "does not end in a picture type";
        return SaveResult::NotAPictureType;
    }
    if (image.isNull()) {
        qCWarning(platform::log::Pictures) << "picture not saved to" << path << ": no picture";
        return SaveResult::WriteFailed;
    }
    if (format == "gif") {
        if (GifWriter::Write(image, path)) return SaveResult::Saved;
        qCWarning(platform::log::Pictures) << "cannot save the picture" << path << "as GIF";
        return SaveResult::WriteFailed;
    }
    QImageWriter writer(path, format);
    if (format == "jpeg") writer.setQuality(JpegQuality);
    if (writer.write(image)) return SaveResult::Saved;
    qCWarning(platform::log::Pictures) << "cannot save the picture" << path << ":" << writer.errorString();
    return SaveResult::WriteFailed;
}

} // namespace vg
