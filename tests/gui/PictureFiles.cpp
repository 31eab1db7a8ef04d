/*
 * Writes small test pictures of one colour with a darker band and reads pictures back. GIF goes
 * through the program's own writer, and every other format goes through Qt's writer, chosen by the
 * extension.
 */
#include "PictureFiles.h"

#include "platform/vg/GifWriter.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

namespace guitest {

void WritePicture(const std::string& path, QColor colour, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    // The band starts at mid height and is one eighth of the height tall: for 64 x 48 it covers
    // rows 24 to 29.
    painter.fillRect(QRect(0, size.height() / 2, size.width(), size.height() / 8), colour.darker(150));
    painter.end();
    const QString name = QString::fromStdString(path);
    // The suffix is lower-cased, so "JPG" and "GIF" choose the same writers as their lower-case
    // forms.
    const QString suffix = QFileInfo(name).suffix().toLower();
    bool written = false;
    if (suffix == QLatin1String("gif")) {
        written = vg::GifWriter::Write(image, name);
    } else {
        // Qt's writers are named "jpeg" and "tiff", so the short suffixes are mapped. Any other
        // suffix is passed on unchanged.
        const QByteArray format = suffix == QLatin1String("jpg") ? QByteArray("jpeg")
                                  : suffix == QLatin1String("tif") ? QByteArray("tiff")
                                                                   : suffix.toLatin1();
        QImageWriter writer(name, format);
        written = writer.write(image);
    }
    ASSERT_TRUE(written) << path;
}

QImage ReadPicture(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    return reader.read();
}

std::string FormatOfContent(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    // The extension is ignored here, so a .jpg file that holds PNG data reports "png".
    reader.setDecideFormatFromContent(true);
    return reader.format().toStdString();
}

} // namespace guitest
