// The update description: any text is read without a crash, with at most ten
// status lines and none of them empty, and counts as a description exactly
// when a line names section [main]; and a description written key by key
// with the settings file is read back with the values written, the
// stand-in values for the keys left out, and which keys it held.
//
// Input: the first byte chooses. Even: the rest is the file content. Odd:
// the rest drives a description to write, one piece per key (see Writer).
#include "FuzzSupport.h"
#include "platform/IniFile.h"
#include "platform/IniText.h"
#include "store/UpdateDescription.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Takes values from the input: a byte says whether the key is written, then
// a text of up to 31 characters from an alphabet that reads back unchanged
// (URL and base64 characters, no blanks or quotes), or four bytes of an
// integer. Value tells whether it wrote the key.
class Writer {
public:
    Writer(std::string_view input, platform::IniFile& ini) : input_(input), ini_(ini) {}

    bool Value(std::string_view section, std::string_view key, std::string& field)
    {
        if (!Present()) return false;
        static constexpr std::string_view Alphabet =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/=:._-?&%~";
        const std::size_t length = Byte() % 32;
        std::string value;
        for (std::size_t i = 0; i < length; ++i) value += Alphabet[Byte() % Alphabet.size()];
        ini_.WriteString(section, key, value);
        field = value;
        return true;
    }

    bool Value(std::string_view section, std::string_view key, std::int32_t& field)
    {
        if (!Present()) return false;
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | Byte();
        const auto value = static_cast<std::int32_t>(bits);
        ini_.WriteInteger(section, key, value);
        field = value;
        return true;
    }

    bool Present() { return Byte() & 1; }

private:
    std::uint8_t Byte()
    {
        if (input_.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(input_.front());
        input_.remove_prefix(1);
        return b;
    }

    std::string_view input_;
    platform::IniFile& ini_;
};

// A plain reading of the rule: some line, less its blanks, starts with "["
// and a "]" follows, and between them, less the blanks, stands "main" in any
// case.
bool HasMainHeader(std::string_view text)
{
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line(text.substr(start, end - start));
        line.erase(0, line.find_first_not_of(" \t\r"));
        const auto close = line.find(']');
        if (!line.empty() && line[0] == '[' && close != std::string::npos) {
            std::string name = line.substr(1, close - 1);
            name.erase(0, name.find_first_not_of(" \t\r"));
            name.erase(name.find_last_not_of(" \t\r") + 1);
            std::string lower;
            for (const char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            if (lower == "main") return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string path = fuzzsupport::ScratchFolder() + "dt.rar";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << ((data[0] & 1) ? std::string_view() : rest);
    platform::IniFile ini(path);

    if ((data[0] & 1) == 0) {
        const UpdateDescription d = ReadUpdateDescription(platform::IniText(rest));
        if (d.StatusTexts.size() > MaxUpdateStatusTexts) fuzzsupport::Fail("more status lines than allowed");
        for (const std::string& line : d.StatusTexts)
            if (line.empty()) fuzzsupport::Fail("an empty status line");
        if (ParseUpdateDescription(rest).has_value() != HasMainHeader(rest))
            fuzzsupport::Fail("taken as a description or not against its [main] line");
        return 0;
    }

    UpdateDescription expected;
    Writer w(rest, ini);
    for (std::size_t i = 0; i < std::size(UpdateDescriptionKeys); ++i) {
        const UpdateDescriptionKey& key = UpdateDescriptionKeys[i];
        VisitField(key, expected, [&](auto& field) {
            if (w.Value(key.Section, key.Key, field)) expected.KeysHeld |= std::uint32_t{1} << i;
        });
    }
    // Status lines count up to the first missing or empty one.
    bool ended = false;
    for (int n = 0; n < MaxUpdateStatusTexts + 2; ++n) {
        std::string line;
        w.Value(UpdateStatusSection, UpdateStatusKey(n), line);
        ended = ended || line.empty() || n >= MaxUpdateStatusTexts;
        if (!ended) expected.StatusTexts.push_back(line);
    }

    if (ReadUpdateDescription(platform::IniText::Load(path)) != expected)
        fuzzsupport::Fail("a written description reads back different");
    return 0;
}
