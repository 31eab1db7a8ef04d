// The settings file: any file content can be read, and a value written is
// read back, or the write is refused and the file left as it was.
//
// Input: the file content, the section, the key and the value, separated by
// NUL bytes (missing parts are empty).
#include "FuzzSupport.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Store(const std::string& path, std::string_view content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string Load(const std::string& path)
{
    return platform::files::ReadWhole(path).value_or("");
}

// What reading gives back for a written value: trimmed of blanks, one pair of
// matching quotes dropped, cut to the longest value read.
std::string AsRead(std::string_view value)
{
    constexpr std::string_view Blanks = " \t\r";
    const auto first = value.find_first_not_of(Blanks);
    value = first == std::string_view::npos
                ? std::string_view()
                : value.substr(first, value.find_last_not_of(Blanks) - first + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value.substr(0, platform::IniFile::MaxValueLength));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzzsupport::Split({reinterpret_cast<const char*>(data), size}, 4);
    const std::string_view section = parts[1];
    const std::string_view key = parts[2];
    const std::string_view value = parts[3];
    const std::string path = fuzzsupport::ScratchFolder() + "settings.ini";
    Store(path, parts[0]);

    platform::IniFile ini(path);
    ini.ReadString(section, key, "");
    ini.ReadInteger(section, key, 0);
    try {
        ini.WriteString(section, key, value);
    } catch (const platform::IniWriteError&) {
        if (Load(path) != parts[0]) fuzzsupport::Fail("a refused write changed the file");
        return 0;
    }
    // The default, a line break, is never a value read from the file.
    if (ini.ReadString(section, key, "\n") != AsRead(value))
        fuzzsupport::Fail("a written value is not read back");
    // Writing the same again changes nothing.
    const std::string written = Load(path);
    ini.WriteString(section, key, value);
    if (Load(path) != written) fuzzsupport::Fail("writing the same value again changed the file");
    return 0;
}
