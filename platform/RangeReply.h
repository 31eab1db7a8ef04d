// Where the body of a reply to a ranged GET belongs in the file the range is
// part of, and whether the reply holds the range that was asked for.
//
// Asked for: the bytes `start` to `end` under HttpClient::RangeHeader's rule
// (start and end 0: the whole file; end 0: to the end of the file), of a file
// whose whole length is `length` (0: not known). Replies taken:
// - 206 with "Content-Range: bytes a-b/total": `a` is the start asked for,
//   `b` the end asked for or, when the range reaches past the file, its last
//   byte; the total, when given, is `length`, when known. The body holds
//   bytes a to b and nothing else.
// - Any other 2xx: the whole file (a server that ignores ranges, or no range
//   was asked for), of `length` bytes when that is known. Only the bytes of
//   the asked range are placed, each at its own offset.
// Every other reply, a body that goes past its range or past the file, and
// one that ends before the range is whole, is refused; no byte is ever
// placed outside the range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class RangeReply {
public:
    RangeReply(std::uint32_t start, std::uint32_t end, std::uint64_t length);

    // Looks at the reply's head (its status, its Content-Range value, "" when
    // it has none, and its Content-Length, -1 when it has none): "" when its
    // body can be placed, else why not. Call once, before Place.
    std::string Accept(long status, std::string_view contentRange, std::int64_t contentLength);
    bool Accepted() const { return accepted_; }

    // Where the part of the next `size` bytes of the body that belongs to the
    // range goes: `Skip` bytes of them pass, the `Count` after those go to
    // `Offset` in the file (Count may be 0).
    struct Placement {
        std::uint64_t Offset = 0;
        std::size_t Skip = 0;
        std::size_t Count = 0;
    };
    // False, with the reason, when those bytes go on past the range or past
    // the file: none of them may be placed.
    bool Place(std::size_t size, Placement& where, std::string& why);

    // After the body: "" when the whole range arrived, else why not.
    std::string Finish() const;

private:
    static constexpr std::uint64_t Open = UINT64_MAX; // no end known

    std::string AcceptPartial(std::string_view contentRange, std::int64_t contentLength);
    std::string AcceptWhole(std::int64_t contentLength);
    std::string Asked() const;

    const std::uint64_t start_;
    const std::uint64_t end_; // the last byte asked for; Open: to the end of the file
    const std::uint64_t length_;
    bool accepted_ = false;
    bool partial_ = false;           // a 206 reply
    std::uint64_t first_ = 0;        // the range to place, in file offsets,
    std::uint64_t last_ = Open;      // first to last byte
    std::uint64_t bodyLimit_ = Open; // bytes the body may hold
    std::uint64_t bodyExpected_ = Open; // bytes the body must hold; Open: not known
    std::uint64_t received_ = 0;
};

} // namespace platform
