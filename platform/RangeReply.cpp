/*
 * Checks the head of a reply to a ranged GET, then maps each body chunk to file offsets. Accept
 * must run first: it sets the range to place (first_ to last_) and how many body bytes may and
 * must arrive. Place counts each chunk against that limit, and Finish checks the total at the end.
 */
#include "RangeReply.h"

#include "Text.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace platform {

namespace {

constexpr long PartialContent = 206;

// "bytes a-b/total" with total a number or "*" (nullopt then).
struct ContentRange {
    std::uint64_t First = 0;
    std::uint64_t Last = 0;
    std::optional<std::uint64_t> Total;
};

// from_chars takes no sign or space and fails on a value past 64 bits, so such text is refused; on
// success the digits are consumed.
bool TakeNumber(std::string_view& text, std::uint64_t& value)
{
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || next == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(next - text.data()));
    return true;
}

bool TakeChar(std::string_view& text, char c)
{
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

std::optional<ContentRange> ParseContentRange(std::string_view text)
{
    constexpr std::string_view unit = "bytes ";
    if (text.size() < unit.size() || !text::EqualsIgnoringAsciiCase(text.substr(0, unit.size()), unit))
        return std::nullopt;
    text.remove_prefix(unit.size());
    ContentRange range;
    if (!TakeNumber(text, range.First) || !TakeChar(text, '-') || !TakeNumber(text, range.Last) ||
        !TakeChar(text, '/') || range.Last < range.First)
        return std::nullopt;
    if (text == "*") return range;
    std::uint64_t total = 0;
    if (!TakeNumber(text, total) || !text.empty() || range.Last >= total) return std::nullopt;
    range.Total = total;
    return range;
}

std::string Bytes(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

} // namespace

RangeReply::RangeReply(std::uint32_t start, std::uint32_t end, std::uint64_t length)
    : start_(start), end_(end == 0 ? Open : end), length_(length)
{
}

std::string RangeReply::Asked() const
{
    return "bytes " + std::to_string(start_) + "-" + (end_ == Open ? std::string() : std::to_string(end_));
}

std::string RangeReply::Accept(long status, std::string_view contentRange, std::int64_t contentLength)
{
    accepted_ = true;
    // Every status other than 206 is read as the whole file.
    partial_ = status == PartialContent;
    return partial_ ? AcceptPartial(contentRange, contentLength) : AcceptWhole(contentLength);
}

std::string RangeReply::AcceptPartial(std::string_view contentRange, std::int64_t contentLength)
{
    const auto range = ParseContentRange(contentRange);
    if (!range) return "a partial reply without a readable Content-Range (\"" + std::string(contentRange) + "\")";
    const std::string got = "the reply holds \"" + std::string(contentRange) + "\"";
    if (range->Total && length_ != 0 && *range->Total != length_)
        return got + " of a file of " + Bytes(*range->Total) + ", not " + Bytes(length_);
    const std::uint64_t total = range->Total ? *range->Total : length_; // 0: not known
    // A server ends a range that reaches past the file at its last byte.
    const bool endFits = range->Last == end_ || (total != 0 && end_ >= total - 1 && range->Last == total - 1) ||
                         (total == 0 && end_ == Open);
    if (range->First != start_ || !endFits) return got + ", not the range asked for (" + Asked() + ")";
    first_ = range->First;
    last_ = range->Last;
    // For "bytes 100-199/…" the body must hold exactly 100 bytes.
    bodyLimit_ = bodyExpected_ = last_ - first_ + 1;
    if (contentLength >= 0 && static_cast<std::uint64_t>(contentLength) != bodyExpected_)
        return got + " in a body of " + Bytes(static_cast<std::uint64_t>(contentLength));
    return {};
}

std::string RangeReply::AcceptWhole(std::int64_t contentLength)
{
    // The whole file: its bytes stand at their own offsets from the body's
    // first byte on.
    if (length_ != 0 && contentLength >= 0 && static_cast<std::uint64_t>(contentLength) != length_)
        return "the whole file came with " + Bytes(static_cast<std::uint64_t>(contentLength)) + ", not " +
               Bytes(length_);
    std::uint64_t total = length_;
    // With neither a known length nor a Content-Length, the total stays Open, so Place never
    // refuses a chunk for its size.
    if (total == 0) total = contentLength >= 0 ? static_cast<std::uint64_t>(contentLength) : Open;
    if (total != Open && start_ != 0 && start_ >= total)
        return "the range asked for (" + Asked() + ") starts past the file's " + Bytes(total);
    first_ = start_;
    // Asking from 100 to the end of a 1000-byte file places bytes 100 to 999.
    last_ = total == Open || total == 0 ? end_ : std::min(end_, total - 1);
    bodyLimit_ = bodyExpected_ = total;
    return {};
}

bool RangeReply::Place(std::size_t size, Placement& where, std::string& why)
{
    // received_ never passes bodyLimit_, so the subtraction cannot wrap; an Open limit lets any
    // chunk through.
    if (size > bodyLimit_ - received_) {
        why = partial_ ? "the reply goes on past its range (" + Asked() + ")"
                       : "the reply goes on past the file's " + Bytes(bodyLimit_);
        return false;
    }
    // The body's bytes stand at file offsets from its base on: the range's
    // first byte for a partial reply, 0 for the whole file.
    const std::uint64_t base = partial_ ? first_ : 0;
    const std::uint64_t from = base + received_;
    const std::uint64_t to = from + size; // one past the chunk's last byte
    received_ += size;
    // Take the whole file with the range 100-199. A first chunk of 150 bytes has from 0, so it
    // gives Offset 100, Skip 100 and Count 50. The next 100 bytes give Offset 150, Skip 0 and
    // Count 50.
    const std::uint64_t placeFrom = std::max(from, first_);
    const std::uint64_t placeTo = last_ == Open ? to : std::min(to, last_ + 1);
    where = {placeFrom, 0, 0};
    // A chunk wholly before or after the range is counted as received but places nothing (Count
    // 0).
    if (placeFrom >= placeTo) return true;
    where.Skip = static_cast<std::size_t>(placeFrom - from);
    where.Count = static_cast<std::size_t>(placeTo - placeFrom);
    return true;
}

std::string RangeReply::Finish() const
{
    // A partial reply must hold its whole range, and a whole file its known length.
    if (bodyExpected_ != Open && received_ != bodyExpected_)
        return "the reply ended after " + Bytes(received_) + " of " + Bytes(bodyExpected_);
    // Of a file of unknown length, the range asked for must have begun.
    if (bodyExpected_ == Open && start_ != 0 && !partial_ && received_ <= start_)
        return "the file ended before the range asked for (" + Asked() + ")";
    return {};
}

} // namespace platform
