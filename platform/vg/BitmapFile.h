// Saving a picture under a file name whose extension, lower-cased, chooses
// the format: .jpg and .jpeg JPEG, .bmp BMP, .png PNG, .tif and .tiff TIFF,
// .gif GIF. Any other extension writes nothing. Each format's default
// quality is used.
#pragma once

#include <QImage>
#include <QString>

namespace vg {

enum class SaveResult {
    Saved,
    NotAPictureType, // no file was written
    WriteFailed,     // the file could not be created or written
};

SaveResult SaveBitmap(const QImage& image, const QString& path);

// The format the extension of `path` chooses ("jpeg", "bmp", "png", "tiff",
// "gif"), or "" when it chooses none.
QByteArray FormatOfFileName(const QString& path);

} // namespace vg
