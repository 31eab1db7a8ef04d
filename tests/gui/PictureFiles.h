// Real picture files for the GUI tests, written with Qt: a plain colour
// with a darker band, so a picture and its scaled copies are told apart by
// their colour.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include <string>

namespace guitest {

// Writes `path` in the format its extension names (jpg, png, tif/tiff, gif,
// bmp, ico); .gif and .jpg extensions written in capitals work too. Fails the
// test when nothing was written.
void WritePicture(const std::string& path, QColor colour, QSize size = QSize(64, 48));

// The picture read back, or a null image.
QImage ReadPicture(const std::string& path);

// The file's format as the reader sees it from its content ("jpeg", ...).
std::string FormatOfContent(const std::string& path);

} // namespace guitest
