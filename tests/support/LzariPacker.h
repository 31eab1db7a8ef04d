// An LZARI packer for tests and the demo content: writes packed catalogue
// files in exactly the format the client decodes (a 4-byte little-endian
// length, then the arithmetic-coded LZSS stream over a 4096-byte ring that
// starts as 4036 blanks).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// One coded item of a stream: a literal byte, or a match of 3 to 60 bytes
// that copies from `position` + 1 bytes back in the ring.
struct LzariToken {
    std::uint32_t length = 1; // 1: a literal
    std::uint8_t literal = 0;
    std::uint32_t position = 0; // 0 to 4095

    static LzariToken Literal(std::uint8_t byte) { return {1, byte, 0}; }
    static LzariToken Match(std::uint32_t length, std::uint32_t position) { return {length, 0, position}; }
};

// The packed form of `data`: greedy matches found over the ring, the
// initial blanks included.
std::string PackLzari(std::string_view data);

// A packed file that declares `declaredLength` and codes exactly `tokens`,
// whether or not they add up to that length: for hand-made streams.
std::string PackLzariTokens(std::uint32_t declaredLength, const std::vector<LzariToken>& tokens);

// The tokens PackLzari codes for `data`.
std::vector<LzariToken> LzariTokensFor(std::string_view data);

// Packs the file `in` into the file `out`; throws std::runtime_error when a
// file cannot be read or written.
void PackLzariFile(const std::string& in, const std::string& out);

} // namespace testsupport
