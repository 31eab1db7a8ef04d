/*
 * Parses text by skipping leading spaces, then either taking a "$", "0x" or "0X" prefix as
 * hexadecimal or an optional sign as decimal. Each helper rejects any character that is not a
 * digit of its base, so trailing text fails.
 */
#include "StrToInt.h"

#include <limits>

namespace platform {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> Hexadecimal(std::string_view digits)
{
    // Eight hex digits fill 32 bits exactly, so the shifts below never lose a bit.
    constexpr std::size_t MaxDigits = 8;
    if (digits.empty() || digits.size() > MaxDigits) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        // Each digit shifts in four bits, so "1A" gives 0x1, then 0x1A = 26. At the cast,
        // "FFFFFFFF" becomes -1.
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> Decimal(std::string_view digits, bool negative)
{
    if (digits.empty()) return std::nullopt;
    // The magnitude may reach 2^31 for the most negative value.
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // This check runs after every digit, so the 64-bit value never goes past 2^31.
        // "-2147483648" stops exactly at its limit of 2147483648 and passes.
        if (value > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

} // namespace

std::optional<std::int32_t> StrToInt(std::string_view text)
{
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    text.remove_prefix(start);
    // The text is not empty here, because a text of blanks returned above.
    if (text.front() == '$') return Hexadecimal(text.substr(1));
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return Hexadecimal(text.substr(2));
    // A sign is read only before decimal digits, so "-0x10" reaches Decimal and fails on the 'x'.
    const bool negative = text.front() == '-';
    if (negative || text.front() == '+') text.remove_prefix(1);
    return Decimal(text, negative);
}

} // namespace platform
