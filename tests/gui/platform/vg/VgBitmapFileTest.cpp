// Saving the viewer's picture: the format chosen by the extension, and the
// GIF writer, read back by Qt's own GIF reader.
#include "LogCapture.h"
#include "TestSupport.h"

#include "platform/vg/BitmapFile.h"
#include "platform/vg/GifWriter.h"

#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using testsupport::TempDir;
using vg::SaveBitmap;
using vg::SaveResult;

namespace {

// A 40 x 30 picture with two colours: a 20 x 15 yellow corner on dark cyan. This keeps it well
// under the GIF limit, so it can be written exactly.
QImage Sample()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter(&image).fillRect(0, 0, 20, 15, Qt::yellow);
    return image;
}

// The format is read from the bytes, not the name. An unreadable file gives an empty string, which
// fails any comparison with a real format.
std::string ContentFormat(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    reader.setDecideFormatFromContent(true);
    return reader.canRead() ? reader.format().toStdString() : std::string();
}

// A picture whose colours come from a table of `colours` entries, scattered
// at random, so the GIF coder's string table fills and restarts.
QImage Scattered(int colours, QSize size)
{
    // A fixed seed gives the same picture on every run, so the tables and file sizes compared
    // below do not vary.
    std::mt19937 rng(7);
    std::vector<QRgb> table;
    for (int i = 0; i < colours; ++i) table.push_back(qRgb(rng() % 256, rng() % 256, rng() % 256));
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, table[(x / 3 + y * 7 + rng() % 3) % table.size()]);
    return image;
}

// The first quantisation table (the luminance one) of a baseline JPEG file,
// in file order; empty when the file has none.
std::vector<int> FirstQuantisationTable(const std::string& path)
{
    const std::string data = testsupport::ReadFile(path);
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    std::size_t i = 2; // after the start-of-image marker
    // Walks the header segments. Each is 0xFF, a marker byte and a two-byte big-endian length that
    // counts itself but not the marker, so the next starts at i + 2 + length. The walk gives up on
    // a byte that is not 0xFF or when fewer than four bytes remain.
    while (i + 4 <= data.size() && byte(i) == 0xFF) {
        const int marker = byte(i + 1);
        const std::size_t length = byte(i + 2) * 256u + byte(i + 3);
        // The high nibble of the byte after the length must be 0, meaning 8-bit entries. The 64
        // entries must also all lie inside the file.
        if (marker == 0xDB && i + 5 + 64 <= data.size() && (byte(i + 4) >> 4) == 0) {
            std::vector<int> table;
            for (std::size_t k = 0; k < 64; ++k) table.push_back(byte(i + 5 + k));
            return table;
        }
        i += 2 + length;
    }
    return {};
}

} // namespace

TEST(BitmapFile, JpegIsSavedAtQuality95NotAtTheWritersDefault)
{
    TempDir dir;
    const QImage picture = Scattered(200, QSize(320, 240));
    // The saved file's table is compared against tables the Qt writer produces at known qualities.
    ASSERT_EQ(SaveBitmap(picture, QString::fromStdString(dir / "saved.jpg")), SaveResult::Saved);
    const auto writeAt = [&](const char* name, int quality) {
        QImageWriter writer(QString::fromStdString(dir / name), "jpeg");
        writer.setQuality(quality);
        EXPECT_TRUE(writer.write(picture));
        return FirstQuantisationTable(dir / name);
    };
    const std::vector<int> saved = FirstQuantisationTable(dir / "saved.jpg");
    ASSERT_EQ(saved.size(), 64u);
    // Equal to the writer's table at 95, so the save used quality 95.
    EXPECT_EQ(saved, writeAt("q95.jpg", 95));
    const std::vector<int> standard = writeAt("default.jpg", -1);
    // The default's table equals that of quality 75, so "standard" stands for 75 below.
    EXPECT_EQ(standard, writeAt("q75.jpg", 75));
    // Finer steps than the default's everywhere, so a larger, sharper file.
    for (std::size_t k = 0; k < 64; ++k) EXPECT_LE(saved[k], standard[k]) << k;
    // At least one step is strictly finer, so the two tables are not the same.
    EXPECT_LT(saved[0], standard[0]);
    EXPECT_GT(std::filesystem::file_size(dir / "saved.jpg"), std::filesystem::file_size(dir / "q75.jpg"));
}

TEST(BitmapFile, TheExtensionChoosesTheFormat)
{
    TempDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"a.jpg", "jpeg"}, {"a.JPEG", "jpeg"}, {"a.bmp", "bmp"}, {"a.Png", "png"},
        {"a.tif", "tiff"}, {"a.TIFF", "tiff"}, {"a.gif", "gif"},
    };
    for (const auto& [name, format] : cases) {
        SCOPED_TRACE(name);
        // The reader must also decode the file back to 40 x 30, not just recognise its format.
        EXPECT_EQ(SaveBitmap(Sample(), QString::fromStdString(dir / name)), SaveResult::Saved);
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
    // The names have no extension, one ending in .bak after .jpg, .ico (which the strip accepts),
    // and a bare trailing dot.
    for (const char* name : {"a.txt", "a", "a.jpg.bak", "a.ico", "a."}) {
        SCOPED_TRACE(name);
        testsupport::LogCapture log;
        EXPECT_EQ(SaveBitmap(Sample(), QString::fromStdString(dir / name)), SaveResult::NotAPictureType);
        EXPECT_FALSE(std::filesystem::exists(dir / name));
        EXPECT_TRUE(log.Has("mirvex.pictures", {"picture not saved", name, "does not end in a picture type"}));
    }
}

TEST(BitmapFile, AFileThatCannotBeCreatedOrAnEmptyPictureFails)
{
    TempDir dir;
    // A missing folder fails for PNG and for GIF. An empty picture with a valid name fails as a
    // write, not as a wrong type.
    EXPECT_EQ(SaveBitmap(Sample(), QString::fromStdString(dir / "no/folder/a.png")), SaveResult::WriteFailed);
    EXPECT_EQ(SaveBitmap(Sample(), QString::fromStdString(dir / "no/folder/a.gif")), SaveResult::WriteFailed);
    EXPECT_EQ(SaveBitmap(QImage(), QString::fromStdString(dir / "a.png")), SaveResult::WriteFailed);
}

TEST(GifWriter, PicturesOfAtMost256ColoursComeBackExactly)
{
    TempDir dir;
    // The cases are the two-colour sample, 256 colours at 613 x 401, 2 colours at 1 x 1, and 37
    // colours in a 1000 x 3 strip. All have at most 256 colours, so each must come back unchanged.
    for (const QImage& image : {Sample(), Scattered(256, {613, 401}), Scattered(2, {1, 1}), Scattered(37, {1000, 3})}) {
        SCOPED_TRACE(image.width());
        const QString path = QString::fromStdString(dir / "a.gif");
        ASSERT_TRUE(vg::GifWriter::Write(image, path));
        QImageReader reader(path);
        // Converted to the source's format so the comparison is of pixels alike.
        const QImage back = reader.read().convertToFormat(QImage::Format_RGB32);
        // The size is checked first, so a failed read reports the reader's error instead of a long
        // pixel mismatch.
        ASSERT_EQ(back.size(), image.size()) << reader.errorString().toStdString();
        EXPECT_EQ(back, image);
    }
}

TEST(GifWriter, PicturesOfManyColoursAreReducedToTheirLook)
{
    QImage image(300, 200, QImage::Format_RGB32);
    // Red runs 0 to 255 across, green 0 to 255 down, and blue stays fixed. That is far more than
    // 256 colours, so the writer must reduce them.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) image.setPixel(x, y, qRgb(x * 255 / 299, y * 255 / 199, 128));
    QImage back;
    // Encode gives the bytes in memory, read back without a file.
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
            // The integer average of the 100 pixels must be within 16 of the source at the block's
            // centre. At x = 100, the source red is 100 * 255 / 299 = 85.
            EXPECT_NEAR(red / 100, qRed(image.pixel(x + 5, y + 5)), 16) << x << "," << y;
            EXPECT_NEAR(green / 100, qGreen(image.pixel(x + 5, y + 5)), 16) << x << "," << y;
        }
    }
}
