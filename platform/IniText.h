// The text of an ini file, read once and held in memory, with the reading
// rules of IniFile (which reads and writes through it):
//
// - sections and keys match without regard to ASCII case; the first
//   matching section and the first matching key in it count;
// - a missing key yields the caller's default; a key present with an empty
//   value yields ""; values are trimmed of surrounding blanks, and one pair
//   of matching quotes around a value is dropped;
// - text values are read up to MaxValueLength characters;
// - integers are read as decimal, or hexadecimal after "0x"; anything else
//   yields the default; booleans are integers, any value but 0 is true.
//
// Lines end at "\n"; carriage returns at a line's end are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniText {
public:
    static constexpr std::size_t MaxValueLength = 2047;

    IniText() = default;
    explicit IniText(std::string_view content);
    // The content of a file; empty when there is none (a file that exists but
    // cannot be read leaves one line in the log).
    static IniText Load(const std::string& path);

    bool HasSection(std::string_view section) const;
    // Whether the key stands in the section, with a value or an empty one.
    bool HasKey(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Sets the key's value: the key's line is rewritten in place; a missing
    // key is added at the end of its section, a missing section at the end.
    // The caller makes sure that the names and the value read back.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // The lines, each ended by "\n".
    std::string Content() const;

private:
    struct Location {
        long section = -1;    // index of the section's header line
        long sectionEnd = -1; // one past its last non-blank line
        long key = -1;        // index of the key's line
    };
    Location Find(std::string_view section, std::string_view key) const;

    std::vector<std::string> lines_;
};

} // namespace platform
