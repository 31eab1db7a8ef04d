/*
 * Builds the client's datagrams and reads the server's answers: AnswerText cuts an answer at its
 * first zero byte, VersionText, AnnouncedVersion and NewsText build on it, and CharacterLength
 * lets VersionText step over whole UTF-8 characters.
 */
#include "workers/NewsProtocol.h"

#include "platform/StrToInt.h"

namespace news {

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Bytes taken by the character that starts at text[0].
std::size_t CharacterLength(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    // A lead byte outside these ranges (0x80 to 0xC1, 0xF5 to 0xFF) counts as one byte.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    // A sequence cut off by the text's end or broken by a non-continuation byte counts as one
    // byte, so each step advances at least one byte and never past the end.
    if (length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) return 1;
    return length;
}

} // namespace

std::string LoginDatagram(std::int32_t clientVersion)
{
    return "$1login$2corvale$3" + std::to_string(clientVersion);
}

std::string_view AnswerText(std::string_view received)
{
    return received.substr(0, received.find('\0'));
}

bool IsVersionAnswer(std::string_view received)
{
    return !received.empty() && received.front() == '$';
}

std::string VersionText(std::string_view received)
{
    std::string_view text = AnswerText(received);
    for (std::size_t i = 0; i < VersionPrefixLength && !text.empty(); ++i)
        text.remove_prefix(CharacterLength(text));
    // Drop the last character: find where it starts.
    std::size_t last = 0;
    // `last` ends at the start of the final character: for "1234x" it is 4 and "1234" is kept; an
    // empty text gives "".
    for (std::size_t at = 0; at < text.size(); at += CharacterLength(text.substr(at))) last = at;
    return std::string(text.substr(0, last));
}

std::optional<std::int32_t> AnnouncedVersion(std::string_view received)
{
    return platform::StrToInt(VersionText(received));
}

std::string NewsText(std::string_view received)
{
    // The first byte is skipped whatever it is, a zero byte too.
    return received.size() <= 1 ? std::string() : std::string(AnswerText(received.substr(1)));
}

std::string ServerAddressText(const std::vector<platform::Ipv4Address>& addresses)
{
    if (addresses.empty()) return {};
    const platform::Ipv4Address& last = addresses.back();
    // An all-zero last address gives "" even when earlier entries are usable.
    if (last == platform::Ipv4Address{0, 0, 0, 0}) return {};
    return platform::DottedText(last);
}

} // namespace news
