// Conversions between the program's three kinds of text, kept in one place.
//
// - narrow text (std::string): paths, SQL, settings values and protocol texts,
//   in the system's narrow encoding, which is UTF-8 on Linux;
// - UTF-16 text (std::u16string): what the catalogue store hands to SQLite;
// - QString: what the widgets show.
//
// Invalid UTF-8 becomes U+FFFD on the way to UTF-16; unpaired surrogates
// become U+FFFD on the way back. Nothing here throws.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace platform::text {

std::u16string ToUtf16(std::string_view narrow);
std::string FromUtf16(std::u16string_view wide);

QString ToQString(std::string_view narrow);
std::string FromQString(const QString& text);

// Number of UTF-16 code units the narrow text takes once converted.
std::size_t Utf16Length(std::string_view narrow);

// Number of bytes the text takes in the double-byte code page of the
// Chinese desktop the program's timings were set for (GBK): one per ASCII
// character, two per other UTF-16 code unit (a character beyond the basic
// plane, two units, takes four).
std::size_t AnsiByteLength(std::string_view narrow);

// ASCII-only case folding and comparison, as file names and settings keys
// use it; bytes >= 0x80 compare as they are.
std::string AsciiLower(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace platform::text
