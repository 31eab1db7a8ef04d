// The version an updater carries in its own file, so that the update check
// can tell which updater is in place without running it (running it would
// start an update: the updater takes any argument as a new program's name).
//
// The mark is a fixed lead of bytes that no program holds by chance, the
// version in decimal (1 to 10 digits, at most 2147483647) and a zero byte.
// The updater holds it in a section of its own that compiler and linker keep
// although nothing refers to it (updater/CarriedVersion.cpp); a reader finds
// it by looking for the lead, whatever the executable format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::versionmark {

inline constexpr std::string_view Lead = "\x7fmirvex-updater-version:";
inline constexpr std::size_t MaxDigits = 10;

// The mark as the updater's file holds it: Lead, the digits, then zero bytes
// up to a fixed size.
struct Mark {
    char Bytes[Lead.size() + MaxDigits + 1];
};

consteval Mark MakeMark(std::int32_t version)
{
    if (version < 0) throw "an updater version is not negative";
    Mark mark{};
    std::size_t at = 0;
    for (const char c : Lead) mark.Bytes[at++] = c;
    char digits[MaxDigits] = {};
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + version % 10);
        version /= 10;
    } while (version > 0);
    while (count > 0) mark.Bytes[at++] = digits[--count];
    return mark;
}

// The version the file `path` (ignoring case) carries: the first whole mark
// within its first `limit` bytes. Reads the file in pieces, so a large file
// costs no more memory than a small one. nullopt when there is no such file,
// when it is no regular file (a FIFO or a device is not even read) or cannot
// be read, and when it carries no mark.
std::optional<std::int32_t> ReadMark(std::string_view path, std::uint64_t limit);

} // namespace platform::versionmark
