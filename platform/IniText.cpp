/*
 * Holds settings text as a list of lines and reads or edits key values in place. Find locates the
 * first section whose name matches without regard to ASCII case, the first matching key in it, and
 * the line after the section's last non-blank line. The read methods build on Find, and Set uses
 * the same location to replace a value, insert a key, or append a new section. Content joins the
 * lines again with a "\n" after each one.
 */
#include "IniText.h"

#include "Files.h"
#include "Log.h"
#include "Text.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

namespace platform {

namespace {

constexpr std::string_view Blanks = " \t\r";

// Blanks are space, tab and carriage return; a string of only blanks gives an empty view.
std::string_view Trim(std::string_view s)
{
    const auto first = s.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(Blanks);
    return s.substr(first, last - first + 1);
}

// Drops only one pair, and only matching quotes: "'a'" gives a, but "'a\"" and a lone quote stay
// as written.
std::string_view Unquote(std::string_view s)
{
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// The name of a "[name]" line; false when the line is no section header.
bool SectionName(std::string_view line, std::string_view& name)
{
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[') return false;
    const auto close = t.find(']');
    if (close == std::string_view::npos) return false;
    // The name is the trimmed text between '[' and the first ']'; anything after ']' is ignored,
    // so "[a] x" names a.
    name = Trim(t.substr(1, close - 1));
    return true;
}

bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    // Splits at the first '=', so "k=a=b" gives key k and value "a=b".
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

bool ParseInteger(std::string_view s, std::int32_t& out)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // Needs more than two characters, so a bare "0x" stays decimal and fails at the 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    if (base == 16) {
        if (value > 0xFFFFFFFFull) return false;
        out = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    } else {
        // A minus allows one more than a plus: "-2147483648" parses and "2147483648" does not.
        const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
        if (value > limit) return false;
        out = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value)
                                                 : static_cast<std::int64_t>(value));
        return true;
    }
    // Hex takes the full 32 bits and negates with unsigned wrap-around: "0xFFFFFFFF" and "-0x1"
    // both give -1.
    if (negative) out = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(out));
    return true;
}

void DropCarriageReturns(std::string& line)
{
    // Every carriage return at the end goes, not just the one of a CRLF line
    // end: reading ignores them anyway, and so a rewrite of the file gives the
    // same lines each time.
    while (!line.empty() && line.back() == '\r') line.pop_back();
}

} // namespace

IniText::IniText(std::string_view content)
{
    // A trailing "\n" adds no empty last line, because the loop stops once the content is used up;
    // empty content gives no lines.
    while (!content.empty()) {
        const auto end = content.find('\n');
        std::string line(content.substr(0, end));
        DropCarriageReturns(line);
        lines_.push_back(std::move(line));
        if (end == std::string_view::npos) break;
        content.remove_prefix(end + 1);
    }
}

IniText IniText::Load(const std::string& path)
{
    IniText text;
    std::ifstream in(files::Resolve(path), std::ios::binary);
    // A missing file reads as empty text without a warning; any other failure to open also gives
    // empty text, but is logged.
    if (!in && errno != ENOENT)
        qCWarning(log::App) << "cannot read the settings file" << path.c_str() << ":"
                            << std::strerror(errno);
    std::string line;
    while (std::getline(in, line)) {
        DropCarriageReturns(line);
        text.lines_.push_back(std::move(line));
    }
    return text;
}

IniText::Location IniText::Find(std::string_view section, std::string_view key) const
{
    Location at;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (SectionName(lines_[i], name)) {
            // The next header ends the search, so a later section with the same name is never
            // seen.
            if (at.section >= 0) break; // the first matching section only
            if (text::EqualsIgnoringAsciiCase(name, section)) {
                at.section = static_cast<long>(i);
                at.sectionEnd = at.section + 1;
            }
            continue;
        }
        if (at.section < 0) continue;
        // Blank lines after a section's last entry stay outside sectionEnd. For "[a]", "x=1", "",
        // "[b]", sectionEnd is 2, so Set inserts a new key before the blank line.
        if (!Trim(lines_[i]).empty()) at.sectionEnd = static_cast<long>(i) + 1;
        std::string_view k, v;
        if (at.key < 0 && KeyValue(lines_[i], k, v) && text::EqualsIgnoringAsciiCase(k, key))
            at.key = static_cast<long>(i);
    }
    return at;
}

bool IniText::HasSection(std::string_view section) const
{
    for (const std::string& line : lines_) {
        std::string_view name;
        if (SectionName(line, name) && text::EqualsIgnoringAsciiCase(name, section)) return true;
    }
    return false;
}

bool IniText::HasKey(std::string_view section, std::string_view key) const
{
    return Find(section, key).key >= 0;
}

std::string IniText::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    const Location at = Find(section, key);
    // The default is cut to MaxValueLength like a read value.
    if (at.key < 0) return std::string(defaultValue.substr(0, MaxValueLength));
    std::string_view k, v;
    KeyValue(lines_[static_cast<std::size_t>(at.key)], k, v);
    return std::string(Unquote(v).substr(0, MaxValueLength));
}

std::int32_t IniText::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue) const
{
    std::int32_t value = 0;
    // A missing key reads as "", which fails to parse and gives the default, as does text that is
    // not an integer.
    return ParseInteger(ReadString(section, key, ""), value) ? value : defaultValue;
}

bool IniText::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // Any non-zero integer counts as true.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniText::Set(std::string_view section, std::string_view key, std::string_view value)
{
    const Location at = Find(section, key);
    if (at.key >= 0) {
        std::string_view k, v;
        KeyValue(lines_[static_cast<std::size_t>(at.key)], k, v);
        // Keeps the key as spelled in the file, trimmed, and drops the blanks around '='.
        lines_[static_cast<std::size_t>(at.key)] = std::string(k) + "=" + std::string(value);
        return;
    }
    const std::string line = std::string(key) + "=" + std::string(value);
    if (at.section >= 0) {
        lines_.insert(lines_.begin() + at.sectionEnd, line);
        return;
    }
    // Puts a blank line before a new section unless the text is empty or already ends with a blank
    // line.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(line);
}

std::string IniText::Content() const
{
    std::string content;
    for (const auto& line : lines_) content += line + "\n";
    return content;
}

} // namespace platform
