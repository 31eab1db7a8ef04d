/*
 * Encodes a picture as a single-frame GIF. ToIndexed reduces it to 8-bit indices with a padded
 * 256-entry table. Encode writes the header, the global colour table and the image descriptor.
 * EncodePixels then compresses the indices with LZW through CodeStream, which packs the codes into
 * length-prefixed sub-blocks. Write stores the encoded bytes in the file.
 */
#include "GifWriter.h"

#include <QFile>
#include <QSaveFile>

#include <cstdint>
#include <vector>

namespace vg {

namespace {

constexpr int MinCodeSize = 8;            // 256 colours
// With 8-bit indices the clear code is 256 and the end code 257, so the first new string gets 258.
constexpr int ClearCode = 1 << MinCodeSize;
constexpr int EndCode = ClearCode + 1;
constexpr int MaxCodes = 4096;            // 12-bit codes at most
constexpr int MaxBlock = 255;             // bytes in a data sub-block

// A 16-bit word, low byte first, as GIF stores sizes: 300 becomes the bytes 0x2C, 0x01.
void PutWord(QByteArray& out, int value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

// Packs variable-width codes, least significant bit first, into sub-blocks.
class CodeStream {
public:
    explicit CodeStream(QByteArray& out) : out_(out) {}

    void Put(int code, int width)
    {
        // At most 7 bits wait from earlier calls and a code has at most 12 bits, so 32 bits always
        // hold them.
        bits_ |= static_cast<std::uint32_t>(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            PutByte(static_cast<char>(bits_ & 0xFF));
            bits_ >>= 8;
            count_ -= 8;
        }
    }

    void Finish()
    {
        if (count_ > 0) PutByte(static_cast<char>(bits_ & 0xFF));
        FlushBlock();
        out_.append('\0'); // block terminator
    }

private:
    void PutByte(char byte)
    {
        block_.append(byte);
        // Each sub-block goes out with its length byte in front and holds at most 255 bytes.
        if (block_.size() == MaxBlock) FlushBlock();
    }

    void FlushBlock()
    {
        if (block_.isEmpty()) return;
        out_.append(static_cast<char>(block_.size()));
        out_.append(block_);
        block_.clear();
    }

    QByteArray& out_;
    QByteArray block_;
    std::uint32_t bits_ = 0;
    int count_ = 0;
};

// LZW over 8-bit colour indices. The string table maps (prefix code, next
// index) to a code through a dense table, reset whenever it is full.
void EncodePixels(const QImage& indexed, QByteArray& out)
{
    // 4096 codes by 256 indices: the slot at prefix*256+index holds the code of that string, and 0
    // means none, since added codes start at 258.
    std::vector<std::uint16_t> table(static_cast<std::size_t>(MaxCodes) * 256, 0);
    CodeStream stream(out);
    int width = MinCodeSize + 1;
    int next = EndCode + 1;
    stream.Put(ClearCode, width);
    int prefix = -1;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar* line = indexed.constScanLine(y);
        for (int x = 0; x < indexed.width(); ++x) {
            const int pixel = line[x];
            if (prefix < 0) {
                prefix = pixel;
                continue;
            }
            std::uint16_t& slot = table[static_cast<std::size_t>(prefix) * 256 + pixel];
            // The longer string is already known: keep extending it without output.
            if (slot != 0) {
                prefix = slot;
                continue;
            }
            // The string has ended: emit its code, then record it plus this pixel as a new code.
            stream.Put(prefix, width);
            if (next < MaxCodes) {
                slot = static_cast<std::uint16_t>(next);
                // The width grows once the code just added equals 2^width: adding code 512 at
                // width 9 moves to 10 bits, and it never passes 12.
                if (next == (1 << width) && width < 12) ++width;
                ++next;
            } else {
                // At 4096 codes the table is full: a clear code tells the decoder to start over,
                // and the width and next code return to 9 bits and 258.
                stream.Put(ClearCode, width);
                std::fill(table.begin(), table.end(), 0);
                width = MinCodeSize + 1;
                next = EndCode + 1;
            }
            prefix = pixel;
        }
    }
    // This is the pending string of the last pixels; a picture without pixels has none.
    if (prefix >= 0) stream.Put(prefix, width);
    stream.Put(EndCode, width);
    stream.Finish();
}

QImage ToIndexed(const QImage& image)
{
    // RGB32 first drops the alpha channel; the second conversion picks the palette and dithers by
    // error diffusion.
    QImage indexed = image.convertToFormat(QImage::Format_RGB32)
                         .convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
    // A picture of few colours gets a short table: pad it to 256 entries.
    QList<QRgb> colours = indexed.colorTable();
    // The header declares 256 colours, so the table is filled up with black entries.
    colours.resize(256, qRgb(0, 0, 0));
    indexed.setColorTable(colours);
    return indexed;
}

} // namespace

QByteArray GifWriter::Encode(const QImage& image)
{
    // Width and height are written as 16-bit words, so larger pictures give empty data, as does a
    // null one.
    if (image.isNull() || image.width() > 0xFFFF || image.height() > 0xFFFF) return {};
    const QImage indexed = ToIndexed(image);
    QByteArray out("GIF89a");
    PutWord(out, indexed.width());
    PutWord(out, indexed.height());
    out.append(static_cast<char>(0xF7)); // global table of 2^(7+1) colours, 8 bits each
    out.append('\0');                    // background colour
    out.append('\0');                    // no aspect ratio
    for (QRgb colour : indexed.colorTable()) {
        out.append(static_cast<char>(qRed(colour)));
        out.append(static_cast<char>(qGreen(colour)));
        out.append(static_cast<char>(qBlue(colour)));
    }
    out.append(',');                     // image descriptor
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, indexed.width());
    PutWord(out, indexed.height());
    out.append('\0');                    // no local table, not interlaced
    out.append(static_cast<char>(MinCodeSize));
    EncodePixels(indexed, out);
    out.append(';');                     // trailer
    return out;
}

bool GifWriter::Write(const QImage& image, const QString& path)
{
    const QByteArray data = Encode(image);
    // Empty data means a null or oversized picture; a file that cannot be opened, or a short
    // write, also gives false.
    if (data.isEmpty()) return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(data) == data.size();
}

} // namespace vg
