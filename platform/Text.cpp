/*
 * Routes each conversion through QString, reading narrow text as UTF-8. The length functions count
 * after the same decoding the conversions use, so their counts match what ToUtf16 produces.
 */
#include "Text.h"

#include <algorithm>

namespace platform::text {

std::u16string ToUtf16(std::string_view narrow)
{
    const QString q = QString::fromUtf8(narrow.data(), static_cast<qsizetype>(narrow.size()));
    return q.toStdU16String();
}

std::string FromUtf16(std::u16string_view wide)
{
    const QString q = QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
    return q.toStdString();
}

QString ToQString(std::string_view narrow)
{
    return QString::fromUtf8(narrow.data(), static_cast<qsizetype>(narrow.size()));
}

std::string FromQString(const QString& text)
{
    return text.toStdString();
}

std::size_t Utf16Length(std::string_view narrow)
{
    return static_cast<std::size_t>(ToQString(narrow).size());
}

std::size_t AnsiByteLength(std::string_view narrow)
{
    std::size_t bytes = 0;
    // Counts per UTF-16 unit: "ab" gives 2, "é" (one unit, at least 0x80) gives 2, and a character
    // beyond the basic plane gives two surrogate units, so 4.
    for (QChar unit : ToQString(narrow)) bytes += unit.unicode() < 0x80 ? 1 : 2;
    return bytes;
}

static char AsciiLowerChar(char c)
{
    // Only 'A' to 'Z' change, so the bytes of multibyte UTF-8 sequences are left intact.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), AsciiLowerChar);
    return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // The size test comes first, since std::equal with three iterators reads a.size() bytes of b.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return AsciiLowerChar(x) == AsciiLowerChar(y); });
}

} // namespace platform::text
