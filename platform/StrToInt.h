// Text to a signed 32-bit integer by the rules the program's settings and
// protocol texts were written for:
//
// - optional leading blanks (spaces);
// - then either an optional sign ("+" or "-") and decimal digits, or "$",
//   "0x" or "0X" and hexadecimal digits (either case);
// - nothing may follow the digits (a trailing blank fails too);
// - a decimal number must lie in the signed 32-bit range; a hexadecimal one
//   has at most eight digits, which are taken as the 32 bits of a signed
//   integer ("$FFFFFFFF" is -1).
//
// Anything else, the empty text included, gives no value. Pure: safe on any
// thread, never throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

std::optional<std::int32_t> StrToInt(std::string_view text);

} // namespace platform
