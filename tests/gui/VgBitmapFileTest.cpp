// Saving the viewer's picture: the format chosen by the extension, and the
// GIF writer, read back by Qt's own GIF reader.
#include "LogCapture.h"
#include "TestSupport.h"

#include "platform/vg/BitmapFile.h"
#include "platform/vg/GifWriter.h"

#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using testsupport::TempDir;
using vg::SaveBitmap;
using vg::SaveResult;

namespace {

// A 40 x 30 picture of two colours: dark cyan with a yellow 20 x 15 block at the top left.
QImage Sample()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The QPainter is a temporary, so it ends, and its painting is finished, before the image is
    // returned.
    QPainter(&image).fillRect(0, 0, 20, 15, Qt::yellow);
    return image;
}

std::string ContentFormat(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    // Deciding by content makes the reader ignore the extension, so the check sees which format
    // was actually written.
    reader.setDecideFormatFromContent(true);
    // A file that cannot be read gives an empty string, which matches no expected format.
    return reader.canRead() ? reader.format().toStdString() : std::string();
}

// A picture whose colours come from a table of `colours` entries, scattered
// at random, so the GIF coder's string table fills and restarts.
QImage Scattered(int colours, QSize size)
{
    // The fixed seed gives the same table and layout on every run.
    std::mt19937 rng(7);
    std::vector<QRgb> table;
    for (int i = 0; i < colours; ++i) table.push_back(qRgb(rng() % 256, rng() % 256, rng() % 256));
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, table[(x / 3 + y * 7 + rng() % 3) % table.size()]);
    return image;
}

} // namespace

TEST(BitmapFile, TheExtensionChoosesTheFormat)
{
    TempDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"a.jpg", "jpeg"}, {"a.JPEG", "jpeg"}, {"a.bmp", "bmp"}, {"a.Png", "png"},
        {"a.tif", "tiff"}, {"a.TIFF", "tiff"}, {"a.gif", "gif"},
    };
    for (const auto& [name, format] : cases) {
        // The name is traced so a failure says which case it was; mixed-case extensions such as
        // .JPEG and .Png are expected to save too.
        SCOPED_TRACE(name);
        EXPECT_EQ(SaveBitmap(Sample(), QString::fromStdString(dir / name)), SaveResult::Saved);
        // The expected name is what Qt's reader reports, so both .tif and .TIFF read as tiff.
        EXPECT_EQ(ContentFormat(dir / name), format);
        QImageReader reader(QString::fromStdString(dir / name));
        EXPECT_EQ(reader.read().size(), QSize(40, 30));
    }
}

// Nothing is written, and the user sees nothing: the log line is the only
// trace of the refusal.
TEST(BitmapFile, OtherNamesWriteNothing)
{
    TempDir dir;
    // Names without an extension that saves: none at all, a trailing dot, a picture extension
    // followed by another, and .ico.
    for (const char* name : {"a.txt", "a", "a.jpg.bak", "a.ico", "a."}) {
        SCOPED_TRACE(name);
        // A capture per name, so each log expectation sees only that name's attempt.
        testsupport::LogCapture log;
        EXPECT_EQ(SaveBitmap(Sample(), QString::fromStdString(dir / name)), SaveResult::NotAPictureType);
        EXPECT_FALSE(std::filesystem::exists(dir / name));
        EXPECT_TRUE(log.Has("mirvex.pictures", {"picture not saved", name, "does not end in a picture type"}));
    }
}

TEST(BitmapFile, AFileThatCannotBeCreatedOrAnEmptyPictureFails)
{
    TempDir dir;
    // A missing folder fails for a .png and a .gif path alike, and a null picture fails even on a
    // path that could be written.
    EXPECT_EQ(SaveBitmap(Sample(), QString::fromStdString(dir / "no/folder/a.png")), SaveResult::WriteFailed);
    EXPECT_EQ(SaveBitmap(Sample(), QString::fromStdString(dir / "no/folder/a.gif")), SaveResult::WriteFailed);
    EXPECT_EQ(SaveBitmap(QImage(), QString::fromStdString(dir / "a.png")), SaveResult::WriteFailed);
}

TEST(GifWriter, PicturesOfAtMost256ColoursComeBackExactly)
{
    TempDir dir;
    // The cases are the two-colour sample, 256 colours over 613 x 401 so the string table fills
    // and restarts, one pixel from a two-colour table, and a 1000 x 3 strip of 37 colours.
    for (const QImage& image : {Sample(), Scattered(256, {613, 401}), Scattered(2, {1, 1}), Scattered(37, {1000, 3})}) {
        SCOPED_TRACE(image.width());
        const QString path = QString::fromStdString(dir / "a.gif");
        ASSERT_TRUE(vg::GifWriter::Write(image, path));
        QImageReader reader(path);
        // Converted to RGB32, the format the originals are made in, so the comparison sets pixels
        // of the same format side by side.
        const QImage back = reader.read().convertToFormat(QImage::Format_RGB32);
        // The reader's error text is shown when the sizes differ, as when the file could not be
        // read.
        ASSERT_EQ(back.size(), image.size()) << reader.errorString().toStdString();
        EXPECT_EQ(back, image);
    }
}

TEST(GifWriter, PicturesOfManyColoursAreReducedToTheirLook)
{
    QImage image(300, 200, QImage::Format_RGB32);
    // Red follows x and green follows y, so the picture holds far more than the 256 colours a GIF
    // table can hold.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) image.setPixel(x, y, qRgb(x * 255 / 299, y * 255 / 199, 128));
    QImage back;
    // Encode returns the bytes without writing a file, and loadFromData decodes them with Qt's GIF
    // reader.
    ASSERT_TRUE(back.loadFromData(vg::GifWriter::Encode(image), "gif"));
    ASSERT_EQ(back.size(), image.size());
    // Dithered to a colour cube: each 10 x 10 block keeps its average colour.
    for (int y = 0; y < 200; y += 50) {
        for (int x = 0; x < 300; x += 50) {
            int red = 0, green = 0;
            for (int dy = 0; dy < 10; ++dy)
                for (int dx = 0; dx < 10; ++dx) {
                    red += qRed(back.pixel(x + dx, y + dy));
                    green += qGreen(back.pixel(x + dx, y + dy));
                }
            // The average over the block's 100 pixels must be within 16 of the source pixel at its
            // centre; for the block at (50, 0), that source red is 55 * 255 / 299 = 46. Blue is
            // 128 everywhere and is not checked.
            EXPECT_NEAR(red / 100, qRed(image.pixel(x + 5, y + 5)), 16) << x << "," << y;
            EXPECT_NEAR(green / 100, qGreen(image.pixel(x + 5, y + 5)), 16) << x << "," << y;
        }
    }
}
