// The message server's answers and the version text: any datagram is read
// without a crash, and what is read agrees with a simple reference: the
// answer's text ends before the first zero byte, the news text follows the
// first byte, an ASCII version text drops 20 characters in front and one at
// the end, and the version conversion agrees with a plain reading of the
// number rules on any text.
//
// Input: the received datagram, also taken as a text to convert.
#include "FuzzSupport.h"
#include "NewsProtocol.h"
#include "platform/StrToInt.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The number rules read the plain way: blanks, then "$"/"0x"/"0X" and one to
// eight hex digits, or a sign and decimal digits within 32 bits.
std::optional<std::int32_t> ReferenceStrToInt(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    std::string_view hex;
    if (text.starts_with('$')) hex = text.substr(1);
    else if (text.starts_with("0x") || text.starts_with("0X")) hex = text.substr(2);
    if (hex.data() != nullptr) {
        if (hex.empty() || hex.size() > 8 || !std::all_of(hex.begin(), hex.end(), IsHexDigit)) return std::nullopt;
        return static_cast<std::int32_t>(std::stoul(std::string(hex), nullptr, 16));
    }
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return std::nullopt;
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    if (text.size() > 10) return std::nullopt;
    const long long magnitude = std::stoll(std::string(text));
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view received(reinterpret_cast<const char*>(data), size);

    if (platform::StrToInt(received) != ReferenceStrToInt(received))
        fuzzsupport::Fail("StrToInt disagrees with the reference");

    const std::string_view text = news::AnswerText(received);
    if (text.find('\0') != std::string_view::npos || received.substr(0, text.size()) != text ||
        (text.size() < received.size() && received[text.size()] != '\0'))
        fuzzsupport::Fail("the answer text is not the bytes before the first zero");

    if (news::IsVersionAnswer(received) != received.starts_with('$'))
        fuzzsupport::Fail("a version answer is one that starts with $");

    const std::string version = news::VersionText(received);
    if (text.find(version) == std::string_view::npos || version.size() + std::min<std::size_t>(text.size(), 21) > text.size())
        fuzzsupport::Fail("the version text is not a part of the answer less 21 bytes at least");
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        const std::string expected = text.size() > 21 ? std::string(text.substr(20, text.size() - 21)) : std::string();
        if (version != expected) fuzzsupport::Fail("the version text of an ASCII answer");
    }
    if (news::AnnouncedVersion(received) != platform::StrToInt(version))
        fuzzsupport::Fail("the announced version is not the converted version text");

    const std::string newsText = news::NewsText(received);
    const std::string expectedNews =
        received.size() <= 1 ? std::string() : std::string(news::AnswerText(received.substr(1)));
    if (newsText != expectedNews) fuzzsupport::Fail("the news text is not the text after the first byte");
    return 0;
}
