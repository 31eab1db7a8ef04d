// Writes a picture as a GIF file (GIF89a, one frame, a 256-colour table,
// LZW-compressed), which Qt's own image writers cannot do. Pictures with
// more than 256 colours are reduced to a fixed colour cube with error
// diffusion; transparency is dropped.
#pragma once

#include <QImage>
#include <QString>

namespace vg {

class GifWriter {
public:
    // True when the whole file was written.
    static bool Write(const QImage& image, const QString& path);
    // The GIF data of the picture; empty for a null picture.
    static QByteArray Encode(const QImage& image);
};

} // namespace vg
