// The message server's answers and the version text: any datagram is read
// without a crash, and what is read holds to the rules without restating
// them. On any bytes: the answer's text is the bytes before the first zero
// byte, an ASCII version text drops 20 characters in front and one at the
// end, and the version conversion agrees with a plain reading of the number
// rules. Round trips: an answer built the way the server builds it, from
// pieces the input chooses, gives back the version or the news text it was
// built from.
//
// Input: the received datagram, also taken as a text to convert and as the
// choices for the answers built.
#include "FuzzSupport.h"
#include "platform/StrToInt.h"
#include "workers/NewsProtocol.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// One character of a text the server writes: ASCII (not a zero byte) or a
// Chinese character of three bytes.
std::string Character(FuzzedDataProvider& choices)
{
    if (choices.ConsumeBool()) return "\xE4\xB8\xAD"; // U+4E2D
    return std::string(1, static_cast<char>(choices.ConsumeIntegralInRange<int>(1, 0x7F)));
}

// The version in one of the forms the number rules read: decimal with
// optional blanks in front and a sign, or the 32 bits in hexadecimal.
std::string NumberText(std::int32_t version, FuzzedDataProvider& choices)
{
    std::string text(choices.ConsumeIntegralInRange<std::size_t>(0, 3), ' ');
    char hex[16];
    switch (choices.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        if (version >= 0 && choices.ConsumeBool()) text += '+';
        return text + std::to_string(version);
    case 1:
        std::snprintf(hex, sizeof hex, "$%X", static_cast<std::uint32_t>(version));
        return text + hex;
    default:
        std::snprintf(hex, sizeof hex, "0x%08x", static_cast<std::uint32_t>(version));
        return text + hex;
    }
}

// Anything after a zero byte, or nothing.
std::string Tail(FuzzedDataProvider& choices)
{
    return choices.ConsumeBool() ? '\0' + choices.ConsumeRandomLengthString(16) : std::string();
}

// A version answer as the server writes it: "$" and 19 more characters, the
// version, one closing character, perhaps a zero byte and more.
void CheckVersionRoundTrip(FuzzedDataProvider& choices)
{
    const auto version = choices.ConsumeIntegral<std::int32_t>();
    std::string answer = "$";
    for (int i = 1; i < 20; ++i) answer += Character(choices);
    answer += NumberText(version, choices) + Character(choices) + Tail(choices);
    if (news::AnnouncedVersion(answer) != version) fuzzsupport::Fail("a version answer does not give its version back");
}

// A news answer: any first byte, the text (no zero byte in it), perhaps a
// zero byte and more.
void CheckNewsRoundTrip(FuzzedDataProvider& choices)
{
    std::string answer(1, static_cast<char>(choices.ConsumeIntegral<std::uint8_t>()));
    std::string text = choices.ConsumeRandomLengthString(300);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    answer += text + Tail(choices);
    if (news::NewsText(answer) != text) fuzzsupport::Fail("a news answer does not give its text back");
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
    // The news text of any answer: bytes after the first, none of them zero.
    const std::string newsText = news::NewsText(received);
    if (newsText.find('\0') != std::string::npos || (!newsText.empty() && received.substr(1, newsText.size()) != newsText))
        fuzzsupport::Fail("the news text is not a zero-free part after the first byte");
    (void)news::AnnouncedVersion(received);

    FuzzedDataProvider choices(data, size);
    CheckVersionRoundTrip(choices);
    CheckNewsRoundTrip(choices);
    return 0;
}
