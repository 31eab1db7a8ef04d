// A plain LZARI decoder for the tests and the benchmark: the algorithm step
// by step, one bit and one binary search at a time, without any of the
// client decoder's shortcuts. The client's decoder must produce the same
// bytes for any input.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lzari_reference {

// Mirrors the packer's models. Seventeen bits are loaded into value_, each symbol is found by
// binary search over the cumulative counts, the interval is narrowed, and the model is updated in
// the same order as the encoder.
class Decoder {
public:
    explicit Decoder(std::string_view packed) : in_(packed) {}

    std::string Run()
    {
        // Input shorter than the four-byte header throws.
        if (in_.size() < 4) throw std::runtime_error("Read Error");
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i) length |= std::uint32_t(std::uint8_t(in_[std::size_t(i)])) << (8 * i);
        pos_ = 4;
        std::string out;
        if (length == 0) return out;
        // value_ is filled to the coder's 17-bit precision, which matches the 0x20000 top.
        for (int i = 0; i < 17; ++i) value_ = 2 * value_ + Bit();
        InitModels();
        std::array<std::uint8_t, 4096> ring{};
        // The ring starts with 4036 blanks, and writing starts at slot 4036, the same layout
        // MatchFinder assumes.
        for (int i = 0; i < 4036; ++i) ring[std::size_t(i)] = ' ';
        std::uint32_t r = 4036;
        while (out.size() < length) {
            const int c = Symbol();
            if (c < 256) {
                out.push_back(char(c));
                ring[r] = std::uint8_t(c);
                r = (r + 1) & 4095;
                continue;
            }
            // Position p copies from p + 1 back: with r = 4036 and p = 0, start is 4035, the last
            // byte written.
            const std::uint32_t start = (r - Position() - 1) & 4095;
            // The code minus 253 gives the match length: code 256 gives 3.
            for (int k = 0; k < c - 253; ++k) {
                const std::uint8_t b = ring[(start + std::uint32_t(k)) & 4095];
                out.push_back(char(b));
                ring[r] = b;
                r = (r + 1) & 4095;
            }
        }
        return out;
    }

private:
    std::uint32_t Bit()
    {
        mask_ >>= 1;
        if (mask_ == 0) {
            // Past the end of the input, buffer_ becomes -1, so every further bit reads as 1.
            buffer_ = pos_ < in_.size() ? std::uint8_t(in_[pos_++]) : -1;
            mask_ = 128;
        }
        return (std::uint32_t(buffer_) & mask_) != 0;
    }

    void InitModels()
    {
        cum_[314] = 0;
        for (int s = 314; s >= 1; --s) {
            charToSym_[std::size_t(s - 1)] = s;
            symToChar_[std::size_t(s)] = s - 1;
            freq_[std::size_t(s)] = 1;
            cum_[std::size_t(s - 1)] = cum_[std::size_t(s)] + 1;
        }
        freq_[0] = 0;
        posCum_[4096] = 0;
        for (std::uint32_t i = 4096; i >= 1; --i) posCum_[i - 1] = posCum_[i] + 10000 / (i + 200);
    }

    void Narrow(std::uint32_t newHigh, std::uint32_t newLow, std::uint32_t total)
    {
        const std::uint32_t range = high_ - low_;
        high_ = low_ + range * newHigh / total;
        low_ = low_ + range * newLow / total;
        for (;;) {
            // In the upper half, and in the middle half, value_ moves down along with the bounds.
            // In the lower half, no case matches and execution falls through to the doubling.
            if (low_ >= 0x10000) {
                value_ -= 0x10000;
                low_ -= 0x10000;
                high_ -= 0x10000;
            } else if (low_ >= 0x8000 && high_ <= 0x18000) {
                value_ -= 0x8000;
                low_ -= 0x8000;
                high_ -= 0x8000;
            } else if (high_ > 0x10000) {
                break;
            }
            low_ += low_;
            high_ += high_;
            value_ = 2 * value_ + Bit();
        }
    }

    int Symbol()
    {
        // x is value_ mapped back onto the model's count scale. The search finds the smallest s
        // with cum_[s] <= x, so cum_[s] <= x < cum_[s - 1].
        const std::uint32_t x = ((value_ - low_ + 1) * cum_[0] - 1) / (high_ - low_);
        int lo = 1;
        int hi = 314;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (cum_[std::size_t(mid)] > x) lo = mid + 1; else hi = mid;
        }
        const int s = lo;
        Narrow(cum_[std::size_t(s - 1)], cum_[std::size_t(s)], cum_[0]);
        const int c = symToChar_[std::size_t(s)];
        Raise(s);
        return c;
    }

    std::uint32_t Position()
    {
        const std::uint32_t x = ((value_ - low_ + 1) * posCum_[0] - 1) / (high_ - low_);
        std::uint32_t lo = 1;
        std::uint32_t hi = 4096;
        while (lo < hi) {
            const std::uint32_t mid = (lo + hi) / 2;
            if (posCum_[mid] > x) lo = mid + 1; else hi = mid;
        }
        // The search lands one past the position, because posCum_[p + 1] is position p's lower
        // bound.
        const std::uint32_t p = lo - 1;
        Narrow(posCum_[p], posCum_[p + 1], posCum_[0]);
        return p;
    }

    // This must match the encoder's Raise step for step, or the two models drift apart and the
    // decoded symbols diverge.
    void Raise(int s)
    {
        if (cum_[0] >= 32767) {
            std::uint32_t c = 0;
            for (int i = 314; i >= 1; --i) {
                cum_[std::size_t(i)] = c;
                freq_[std::size_t(i)] = (freq_[std::size_t(i)] + 1) / 2;
                c += freq_[std::size_t(i)];
            }
            cum_[0] = c;
        }
        int i = s;
        while (freq_[std::size_t(i)] == freq_[std::size_t(i - 1)]) --i;
        if (i < s) {
            const int ci = symToChar_[std::size_t(i)];
            const int cs = symToChar_[std::size_t(s)];
            symToChar_[std::size_t(i)] = cs;
            symToChar_[std::size_t(s)] = ci;
            charToSym_[std::size_t(ci)] = s;
            charToSym_[std::size_t(cs)] = i;
        }
        ++freq_[std::size_t(i)];
        for (int j = i - 1; j >= 0; --j) ++cum_[std::size_t(j)];
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::int32_t buffer_ = 0;
    std::uint32_t mask_ = 0;
    std::uint32_t low_ = 0;
    std::uint32_t high_ = 0x20000;
    std::uint32_t value_ = 0;
    std::array<int, 314> charToSym_{};
    std::array<int, 315> symToChar_{};
    std::array<std::uint32_t, 315> freq_{};
    std::array<std::uint32_t, 315> cum_{};
    std::array<std::uint32_t, 4097> posCum_{};
};

inline std::string Decode(std::string_view packed)
{
    return Decoder(packed).Run();
}

} // namespace lzari_reference
