/*
 * Produces LZARI-packed bytes. MatchFinder turns the input into greedy literal and match tokens
 * over a text that begins with the ring's initial blanks. PackLzariTokens writes a four-byte
 * little-endian length, then the Encoder's arithmetic-coded stream of those tokens: codes 0 to 255
 * are literal bytes, and the higher codes are match lengths, each followed by a position coded
 * under a fixed model. The adaptive code model changes after every code, so tokens must be coded
 * strictly in order, and Finish must be called once at the end.
 */
#include "LzariPacker.h"

#include "platform/Files.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace testsupport {

namespace {

constexpr std::uint32_t RingSize = 4096;
constexpr std::uint32_t LongestMatch = 60;
constexpr std::uint32_t Threshold = 2;
// 256 literal codes plus one code for each match length from 3 to 60 (58 codes) gives 314.
constexpr int CodeCount = 256 + LongestMatch - Threshold; // 314
// 4096 - 60 = 4036, the first ring slot written; every slot before it starts as a blank.
constexpr std::uint32_t FirstWritePosition = RingSize - LongestMatch;
constexpr std::uint32_t Quarter = 0x8000;
constexpr std::uint32_t Half = 0x10000;
constexpr std::uint32_t ThreeQuarters = 0x18000;
// The coder works with 17-bit bounds; Half and the quarters are the split points used for
// renormalisation.
constexpr std::uint32_t Top = 0x20000;
// Halving happens before an increment, so the code total passed to Narrow stays at most 32767, and
// 0x20000 * 32767 still fits in 32 bits.
constexpr std::uint32_t HalvingThreshold = 32767;

// The arithmetic coder with the adaptive code model and the fixed position
// model, written from the algorithm independently of the client's decoder.
class Encoder {
public:
    explicit Encoder(std::string& out) : out_(out)
    {
        cum_[CodeCount] = 0;
        // Symbol index s starts out holding code s - 1 with frequency 1, so cum_[s] = 314 - s and
        // cum_[0] = 314. Cumulative counts fall as the index rises.
        for (int s = CodeCount; s >= 1; --s) {
            codeToSymbol_[s - 1] = s;
            symbolToCode_[s] = s - 1;
            freq_[s] = 1;
            cum_[s - 1] = cum_[s] + 1;
        }
        // freq_[0] = 0 is a sentinel: it never equals a real frequency, which is at least 1, so
        // the scan in Raise stops at index 1.
        freq_[0] = 0;
        positionCum_[RingSize] = 0;
        // Position p weighs 10000 / (p + 201): p = 0 gets 49 and p = 4095 gets 2, so near
        // positions take fewer bits.
        for (std::uint32_t i = RingSize; i > 0; --i) positionCum_[i - 1] = positionCum_[i] + 10000 / (i + 200);
    }

    void Code(int code)
    {
        const int s = codeToSymbol_[code];
        // The upper bound is cum_[s - 1] and the lower bound is cum_[s], because cumulative counts
        // fall as the index rises.
        Narrow(cum_[s - 1], cum_[s], cum_[0]);
        Raise(s);
    }

    void Position(std::uint32_t p) { Narrow(positionCum_[p], positionCum_[p + 1], positionCum_[0]); }

    // The bits that single out the final interval, then the last byte filled
    // with zeros.
    void Finish()
    {
        // Finish adds one more deferred bit, then emits a bit that selects the quarter holding
        // low_, which pins down the final interval.
        ++pending_;
        Emit(low_ >= Quarter);
        // Zero bits fill out the byte in progress so that it is pushed to out_.
        for (int i = 0; i < 7; ++i) PutBit(false);
    }

private:
    void Narrow(std::uint32_t cumHigh, std::uint32_t cumLow, std::uint32_t total)
    {
        const std::uint32_t range = high_ - low_;
        // Both bounds are scaled from the old interval, so the new interval [low, high) lies
        // inside it in proportion to the symbol's counts.
        high_ = low_ + range * cumHigh / total;
        low_ = low_ + range * cumLow / total;
        for (;;) {
            // If the interval lies in the lower half, a 0 is emitted; if it lies in the upper
            // half, a 1 is emitted. If it straddles the middle within the middle half, the bit is
            // deferred as pending and later emitted as the opposite of the next decided bit. Each
            // case then doubles the interval.
            if (high_ <= Half) {
                Emit(false);
            } else if (low_ >= Half) {
                Emit(true);
                low_ -= Half;
                high_ -= Half;
            } else if (low_ >= Quarter && high_ <= ThreeQuarters) {
                ++pending_;
                low_ -= Quarter;
                high_ -= Quarter;
            } else {
                break;
            }
            low_ += low_;
            high_ += high_;
        }
    }

    void Raise(int s)
    {
        if (cum_[0] >= HalvingThreshold) {
            // The counts are rebuilt from the top index downward. (f + 1) / 2 keeps every
            // frequency at least 1: for example 1 stays 1 and 5 becomes 3.
            std::uint32_t c = 0;
            for (int i = CodeCount; i > 0; --i) {
                cum_[i] = c;
                freq_[i] = (freq_[i] + 1) / 2;
                c += freq_[i];
            }
            cum_[0] = c;
        }
        int i = s;
        while (freq_[i] == freq_[i - 1]) --i;
        if (i < s) {
            const int codeI = symbolToCode_[i];
            const int codeS = symbolToCode_[s];
            symbolToCode_[i] = codeS;
            symbolToCode_[s] = codeI;
            codeToSymbol_[codeI] = s;
            codeToSymbol_[codeS] = i;
        }
        ++freq_[i];
        while (--i >= 0) ++cum_[i];
    }

    void Emit(bool bit)
    {
        PutBit(bit);
        for (; pending_ > 0; --pending_) PutBit(!bit);
    }

    void PutBit(bool bit)
    {
        if (bit) byte_ |= mask_;
        mask_ >>= 1;
        if (mask_ == 0) {
            out_.push_back(static_cast<char>(byte_));
            byte_ = 0;
            mask_ = 128;
        }
    }

    std::string& out_;
    std::uint32_t low_ = 0;
    std::uint32_t high_ = Top;
    std::uint32_t pending_ = 0;
    std::uint8_t byte_ = 0;
    std::uint8_t mask_ = 128;
    std::array<int, CodeCount> codeToSymbol_{};
    std::array<int, CodeCount + 1> symbolToCode_{};
    std::array<std::uint32_t, CodeCount + 1> freq_{};
    std::array<std::uint32_t, CodeCount + 1> cum_{};
    std::array<std::uint32_t, RingSize + 1> positionCum_{};
};

std::string Header(std::uint32_t length)
{
    std::string h(4, '\0');
    // Little-endian: a length of 300 is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) h[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return h;
}

// Greedy LZSS over the text as the ring sees it: the initial blanks, then
// the data. Hash chains of three-byte prefixes, newest first, bounded depth.
class MatchFinder {
public:
    // The text starts with the 4036 blanks the decoder's ring holds, and all of them are indexed,
    // so early data can match against the blanks.
    explicit MatchFinder(std::string_view data) : text_(FirstWritePosition, ' ')
    {
        text_.append(data);
        head_.fill(-1);
        for (std::uint32_t n = 0; n < FirstWritePosition; ++n) Insert(n);
    }

    std::vector<LzariToken> Tokens()
    {
        std::vector<LzariToken> tokens;
        std::size_t n = FirstWritePosition;
        while (n < text_.size()) {
            const auto [length, distance] = Longest(n);
            if (length > Threshold) {
                // Position p means copying from p + 1 bytes back, so the stored value is distance
                // - 1.
                tokens.push_back(LzariToken::Match(length, distance - 1));
            } else {
                tokens.push_back(LzariToken::Literal(static_cast<std::uint8_t>(text_[n])));
            }
            const std::size_t step = length > Threshold ? length : 1;
            // Every position a token covers is indexed, so later matches can start anywhere inside
            // it.
            for (std::size_t k = 0; k < step; ++k) Insert(n + k);
            n += step;
        }
        return tokens;
    }

private:
    static constexpr int MaxChain = 256;
    static constexpr std::size_t HashSize = 1 << 16;

    std::size_t Hash(std::size_t n) const
    {
        const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(text_[i]); };
        return ((b(n) << 8) ^ (b(n + 1) << 4) ^ (b(n + 2) * 0x9E5u)) & (HashSize - 1);
    }

    void Insert(std::size_t n)
    {
        // A hash needs three bytes, so the last two positions of the text are never indexed.
        if (n + 2 >= text_.size()) return;
        const std::size_t h = Hash(n);
        // prev_ slots are reused every 4096 positions, which is why Longest stops a chain once the
        // distance exceeds RingSize.
        prev_[n & (RingSize - 1)] = head_[h];
        head_[h] = static_cast<std::int64_t>(n);
    }

    // The longest match at n (length, distance); length 0 when none.
    std::pair<std::uint32_t, std::uint32_t> Longest(std::size_t n) const
    {
        // Near the end of the data the limit shrinks, and with three bytes or fewer left no match
        // is sought.
        const std::size_t limit = std::min<std::size_t>(LongestMatch, text_.size() - n);
        if (limit <= Threshold) return {0, 0};
        std::uint32_t bestLength = 0;
        std::uint32_t bestDistance = 0;
        std::int64_t m = head_[Hash(n)];
        for (int depth = 0; depth < MaxChain && m >= 0; ++depth) {
            const std::size_t distance = n - static_cast<std::size_t>(m);
            // A distance of 4096 is still accepted, and it becomes position 4095.
            if (distance > RingSize) break;
            std::size_t k = 0;
            while (k < limit && text_[static_cast<std::size_t>(m) + k] == text_[n + k]) ++k;
            if (k > bestLength) {
                bestLength = static_cast<std::uint32_t>(k);
                bestDistance = static_cast<std::uint32_t>(distance);
                if (k == limit) break;
            }
            m = prev_[static_cast<std::size_t>(m) & (RingSize - 1)];
        }
        return {bestLength, bestDistance};
    }

    std::string text_;
    std::array<std::int64_t, HashSize> head_{};
    std::array<std::int64_t, RingSize> prev_{};
};

} // namespace

std::vector<LzariToken> LzariTokensFor(std::string_view data)
{
    // The finder's tables exceed half a mebibyte, so it is built on the heap rather than the
    // stack.
    auto finder = std::make_unique<MatchFinder>(data);
    return finder->Tokens();
}

std::string PackLzariTokens(std::uint32_t declaredLength, const std::vector<LzariToken>& tokens)
{
    std::string out = Header(declaredLength);
    // An empty input yields only the header, and the decoder returns at once for a length of 0.
    if (declaredLength == 0) return out;
    Encoder encoder(out);
    for (const LzariToken& t : tokens) {
        if (t.length <= Threshold) {
            encoder.Code(t.literal);
        } else {
            // Length 3 maps to code 256 and length 60 to code 313.
            encoder.Code(static_cast<int>(t.length + 255 - Threshold));
            encoder.Position(t.position);
        }
    }
    encoder.Finish();
    return out;
}

std::string PackLzari(std::string_view data)
{
    return PackLzariTokens(static_cast<std::uint32_t>(data.size()), LzariTokensFor(data));
}

void PackLzariFile(const std::string& in, const std::string& out)
{
    const auto data = platform::files::ReadWhole(in);
    if (!data) throw std::runtime_error("cannot read " + in);
    std::ofstream output(out, std::ios::binary | std::ios::trunc);
    output << PackLzari(*data);
    // flush returns the stream, whose state reports any failure from the open or the write.
    if (!output.flush()) throw std::runtime_error("cannot write " + out);
}

} // namespace testsupport
