// The texts the news client exchanges with the message server, and the
// reading of the server's answers. Pure functions of their arguments: no
// state, no I/O, never throw.
//
// Every datagram carries the bytes of one text with no terminating zero. An
// answer is used as text up to its first zero byte.
#pragma once

#include "platform/UdpClient.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace news {

inline constexpr std::string_view QueryNewsDatagram = "$query_news$";
inline constexpr std::string_view QueryGetNewsDatagram = "$query_get_news$";
inline constexpr std::string_view LogoutDatagram = "$logout$";
// The characters a version answer carries before the version
// ("$NEW_MSG_VERSIONxxxx"); what they mean is the server's business.
inline constexpr std::size_t VersionPrefixLength = 20;

// "$1login$2corvale$3" followed by the client version in decimal.
std::string LoginDatagram(std::int32_t clientVersion);

// The received bytes up to the first zero byte.
std::string_view AnswerText(std::string_view received);

// A version answer counts only when its first byte is "$".
bool IsVersionAnswer(std::string_view received);

// The answer's text less its first 20 characters (all of them when it is
// shorter) and less its last character. Characters are counted in the
// narrow encoding (UTF-8): a multi-byte character counts once, a byte that
// starts no valid sequence counts alone.
std::string VersionText(std::string_view received);

// The announced version: VersionText converted by platform::StrToInt; no
// value when the conversion fails.
std::optional<std::int32_t> AnnouncedVersion(std::string_view received);

// The news text of a news answer: the bytes after its first byte, up to the
// next zero byte ("" for an answer of one byte).
std::string NewsText(std::string_view received);

// The server's address in dotted decimal: the last address listed, "" when
// there is none or when it is 0.0.0.0.
std::string ServerAddressText(const std::vector<platform::Ipv4Address>& addresses);

} // namespace news
