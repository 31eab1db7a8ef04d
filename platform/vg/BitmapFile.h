// Reading a picture file, and saving a picture under a file name whose extension, lower-cased, chooses
// the format: .jpg and .jpeg JPEG, .bmp BMP, .png PNG, .tif and .tiff TIFF,
// .gif GIF. Any other extension writes nothing. Each format's default
// quality is used.
#pragma once

#include <QImage>
#include <QString>

namespace vg {

constexpr int JpegQuality = 95;

enum class SaveResult {
    Saved,
    NotAPictureType, // no file was written
    WriteFailed,     // the file could not be created or written
};

SaveResult SaveBitmap(const QImage& image, const QString& path);

// Reads a picture file, its format told by its content and turned upright as
// its orientation tag says; a null image when it is missing or unreadable.
QImage ReadBitmap(const QString& path);
// The same read on a thread of its own, while the calling (UI) thread keeps
// running its event loop: handlers, timers and synchronised calls may run
// meanwhile, nested, as in the animations' waits.
QImage ReadBitmapWaiting(const QString& path);

// The format the extension of `path` chooses ("jpeg", "bmp", "png", "tiff",
// "gif"), or "" when it chooses none.
QByteArray FormatOfFileName(const QString& path);

} // namespace vg
