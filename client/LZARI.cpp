#include "LZARI.h"

#include "platform/FileDescriptor.h"
#include "platform/Files.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::FileDescriptor;

int OpenInput(const std::string& name)
{
    const int fd = ::open(platform::files::Resolve(name).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // A folder opens for reading here, but it is no file to decode.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int CreateOutput(const std::string& name)
{
    return ::open(platform::files::Resolve(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// The position model never changes, so its cumulative frequencies and the
// reverse lookup from a scaled code value to its position are built once, at
// compile time: a position costs one table read instead of a binary search.
constexpr std::uint32_t PositionFrequency(std::uint32_t p)
{
    return 10000 / (p + 201);
}

constexpr std::uint32_t PositionTotal()
{
    std::uint32_t total = 0;
    for (std::uint32_t p = 0; p < LZARI::RingSize; ++p) total += PositionFrequency(p);
    return total;
}

struct PositionModel {
    // CumFreq[p]: the sum of the frequencies of positions p to 4095.
    std::array<std::uint32_t, LZARI::RingSize + 1> CumFreq{};
    // PositionOf[x]: the p with CumFreq[p + 1] <= x < CumFreq[p].
    std::array<std::uint16_t, PositionTotal()> PositionOf{};
};

constexpr PositionModel MakePositionModel()
{
    PositionModel model;
    for (std::uint32_t i = LZARI::RingSize; i > 0; --i)
        model.CumFreq[i - 1] = model.CumFreq[i] + 10000 / (i + 200);
    for (std::uint32_t p = 0; p < LZARI::RingSize; ++p) {
        for (std::uint32_t x = model.CumFreq[p + 1]; x < model.CumFreq[p]; ++x)
            model.PositionOf[x] = static_cast<std::uint16_t>(p);
    }
    return model;
}

constexpr PositionModel Positions = MakePositionModel();
static_assert(Positions.CumFreq[0] == 28568);
static_assert(PositionFrequency(0) == 49 && PositionFrequency(4095) == 2);

} // namespace

LZARI::LZARI() = default;
LZARI::~LZARI() = default;

bool LZARI::UnpackFile(const std::string& in, const std::string& out)
{
    FileDescriptor input(OpenInput(in));
    FileDescriptor output(CreateOutput(out));
    if (!input || !output) return false;
    InFile = input.Get();
    OutFile = output.Get();
    InPos = InEnd = 0;
    InputEnded = false;
    WriteFailed = false;
    struct stat st {};
    InputSize = ::fstat(InFile, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    Expand(); // when it throws, the holders close both files on the way out
    input.Close();
    // The decoded file replaces the database by a rename: its bytes must be
    // on the disk before that. (A device that cannot sync has nothing to
    // flush.)
    if (::fsync(OutFile) != 0 && errno != EINVAL && errno != EROFS) FailWrite();
    if (!output.Close()) FailWrite();
    return true;
}

// ---- Input -------------------------------------------------------------------

void LZARI::RefillInput()
{
    if (InputEnded) return;
    InPos = InEnd = 0;
    for (;;) {
        const ssize_t n = ::read(InFile, InBuffer.data(), InBuffer.size());
        if (n > 0) {
            InEnd = static_cast<std::size_t>(n);
            return;
        }
        if (n == 0) {
            InputEnded = true;
            return;
        }
        // A failing disk must not pass for a stream that merely ended.
        if (errno != EINTR) Fail("Read Error");
    }
}

inline int LZARI::ReadByte()
{
    if (InPos == InEnd) RefillInput();
    if (InPos == InEnd) return -1;
    return InBuffer[InPos++];
}

bool LZARI::ReadLength()
{
    DecodedLength = 0;
    for (int i = 0; i < 4; ++i) {
        const int b = ReadByte();
        if (b < 0) return false;
        DecodedLength |= static_cast<std::uint32_t>(b) << (8 * i);
    }
    return true;
}

// Tops the read-ahead up to at least 57 bits. After the end of the input
// every byte reads as 0xFF, so every further bit is 1.
[[gnu::always_inline]] inline void LZARI::FillBits(Coder& c)
{
    while (c.BitCount <= 56) {
        c.BitBuffer = (c.BitBuffer << 8) | static_cast<std::uint8_t>(ReadByte());
        c.BitCount += 8;
    }
}

// The next n bits (1 to 17) of the stream as a number, the first bit read
// the most significant.
[[gnu::always_inline]] inline std::uint32_t LZARI::ReadBits(Coder& c, std::uint32_t n)
{
    if (c.BitCount < n) FillBits(c);
    c.BitCount -= n;
    return static_cast<std::uint32_t>(c.BitBuffer >> c.BitCount) & ((1u << n) - 1);
}

// ---- Models ------------------------------------------------------------------

void LZARI::InitModels()
{
    SymbolCumFreq[CodeCount] = 0;
    for (int s = CodeCount; s >= 1; --s) {
        CharToSymbol[s - 1] = s;
        SymbolToChar[s] = s - 1;
        SymbolFreq[s] = 1;
        SymbolCumFreq[s - 1] = SymbolCumFreq[s] + 1;
    }
    SymbolFreq[0] = 0; // the sentinel that ends the walk over equal frequencies
}

// The smallest s in 1..314 with SymbolCumFreq[s] <= x (the entries fall
// strictly from 0 to 314), as the binary search finds it, but without
// branches to mispredict.
[[gnu::always_inline]] inline int LZARI::FindSymbol(std::uint32_t x) const
{
    const std::uint32_t* base = SymbolCumFreq.data() + 1;
    std::uint32_t n = CodeCount;
    while (n > 1) {
        const std::uint32_t half = n / 2;
        base = base[half] > x ? base + half : base;
        n -= half;
    }
    return static_cast<int>(base - SymbolCumFreq.data()) + (*base > x ? 1 : 0);
}

inline std::uint32_t LZARI::FindPosition(std::uint32_t x)
{
    // Every x at or above CumFreq[1] is position 0, as the search over the
    // table gives; x never reaches the total (the code value stays inside
    // the interval), the test only keeps the read in bounds.
    return x < Positions.PositionOf.size() ? Positions.PositionOf[x] : 0;
}

[[gnu::always_inline]] inline void LZARI::RaiseSymbolFrequency(int s)
{
    if (SymbolCumFreq[0] >= HalvingThreshold) {
        std::uint32_t c = 0;
        for (int i = CodeCount; i >= 1; --i) {
            SymbolCumFreq[i] = c;
            SymbolFreq[i] = (SymbolFreq[i] + 1) / 2;
            c += SymbolFreq[i];
        }
        SymbolCumFreq[0] = c;
    }
    // The walk back over the symbols of equal frequency ends at the first of
    // them. Frequencies never rise from symbol 1 to 314, so a search (without
    // branches, like FindSymbol's) finds it in 9 steps where the walk can
    // take hundreds.
    const std::uint32_t f = SymbolFreq[s];
    const std::uint32_t* base = SymbolFreq.data() + 1;
    for (auto n = static_cast<std::uint32_t>(s); n > 1;) {
        const std::uint32_t half = n / 2;
        base = base[half] > f ? base + half : base;
        n -= half;
    }
    const int i = static_cast<int>(base - SymbolFreq.data()) + (*base > f ? 1 : 0);
    if (i < s) {
        const int codeAtI = SymbolToChar[i];
        const int codeAtS = SymbolToChar[s];
        SymbolToChar[i] = codeAtS;
        SymbolToChar[s] = codeAtI;
        CharToSymbol[codeAtI] = s;
        CharToSymbol[codeAtS] = i;
    }
    ++SymbolFreq[i];
    // In blocks of a fixed size, which the compiler turns into vector adds.
    constexpr int Block = 8;
    int j = 0;
    for (; j + Block <= i; j += Block) {
        for (int k = 0; k < Block; ++k) ++SymbolCumFreq[j + k];
    }
    for (; j < i; ++j) ++SymbolCumFreq[j];
}

// ---- Arithmetic decoding -----------------------------------------------------

// Doubles the interval until it holds the middle of the range without lying
// inside the middle half: while the interval lies in the lower or the upper
// half, it is moved to the lower half (the upper half shifted down) and
// doubled; while it lies in the middle half, it is shifted down a quarter and
// doubled; with each doubling one bit enters the code value.
//
// Taken one bit at a time that is three unpredictable branches per bit, most
// of the decode's time. The doublings come in two runs whose lengths can be
// read off the bits of the interval's ends: first one doubling for each
// leading bit that RangeLow and RangeHigh - 1 share, then one for each
// following bit where RangeLow has a 1 and RangeHigh - 1 a 0. (The algorithm
// tests the middle half before the lower half; an interval in [Quarter,
// Half) then goes through other intermediate values but reaches the same
// interval and code value after the same number of doublings.)
[[gnu::always_inline]] inline void LZARI::Renormalise(Coder& c)
{
    constexpr std::uint32_t Mask17 = Top - 1;
    std::uint32_t low = c.RangeLow;
    std::uint32_t last = c.RangeHigh - 1;
    std::uint32_t value = c.CodeValue;
    const auto shared = static_cast<std::uint32_t>(std::countl_zero(((low ^ last) << 15) | (1u << 14)));
    if (shared != 0) {
        low = (low << shared) & Mask17;
        last = ((last << shared) | ((1u << shared) - 1)) & Mask17;
        value = ((value << shared) | ReadBits(c, shared)) & Mask17;
    }
    const auto middle = static_cast<std::uint32_t>(std::countl_one((low & ~last) << 16));
    if (middle != 0) {
        low = ((low - Half) << middle) + Half;
        last = ((last - Half + 1) << middle) + Half - 1;
        value = ((value - Half) << middle) + Half + ReadBits(c, middle);
    }
    c.RangeLow = low;
    c.RangeHigh = last + 1;
    c.CodeValue = value;
}

void LZARI::PrimeDecoder(Coder& c)
{
    c.CodeValue = ReadBits(c, CodeBits);
}

[[gnu::always_inline]] inline int LZARI::ReadSymbol(Coder& c)
{
    const std::uint32_t range = c.RangeHigh - c.RangeLow;
    const std::uint32_t total = SymbolCumFreq[0];
    const std::uint32_t x = ((c.CodeValue - c.RangeLow + 1) * total - 1) / range;
    const int s = FindSymbol(x);
    c.RangeHigh = c.RangeLow + range * SymbolCumFreq[s - 1] / total;
    c.RangeLow = c.RangeLow + range * SymbolCumFreq[s] / total;
    Renormalise(c);
    const int code = SymbolToChar[s];
    RaiseSymbolFrequency(s);
    return code;
}

[[gnu::always_inline]] inline std::uint32_t LZARI::ReadPosition(Coder& c)
{
    const std::uint32_t range = c.RangeHigh - c.RangeLow;
    constexpr std::uint32_t total = Positions.CumFreq[0];
    const std::uint32_t x = ((c.CodeValue - c.RangeLow + 1) * total - 1) / range;
    const std::uint32_t p = FindPosition(x);
    c.RangeHigh = c.RangeLow + range * Positions.CumFreq[p] / total;
    c.RangeLow = c.RangeLow + range * Positions.CumFreq[p + 1] / total;
    Renormalise(c);
    return p;
}

// ---- Output ------------------------------------------------------------------

void LZARI::FlushOutput(std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(OutFile, OutBuffer.data() + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // A short output (a full disk) must not pass for a decoded file.
        if (n == 0 || errno != EINTR) FailWrite();
    }
}

// ---- The decode --------------------------------------------------------------

void LZARI::Expand()
{
    if (!ReadLength()) Fail("Read Error");
    if (DecodedLength == 0) return;
    if (DecodedLength > MaxDecodedLength(InputSize)) Fail("Length Error");
    Coder c{0, Top, 0, 0, 0};
    PrimeDecoder(c);
    InitModels();
    DecodeStream(c);
}

void LZARI::DecodeStream(Coder c)
{
    constexpr std::uint32_t Mask = RingSize - 1;
    std::uint8_t* const ring = RingBuffer.data();
    std::uint8_t* const out = OutBuffer.data();
    std::fill_n(ring, FirstWritePosition, static_cast<std::uint8_t>(' '));
    std::uint32_t r = FirstWritePosition;
    std::size_t o = 0;
    // 64 bits: a last match may run up to 59 bytes past a length near 2^32.
    std::uint64_t count = 0;
    while (count < DecodedLength) {
        const int code = ReadSymbol(c);
        if (OutBufferSize - o < LongestMatch) {
            FlushOutput(o);
            o = 0;
        }
        if (code < 256) {
            out[o++] = ring[r] = static_cast<std::uint8_t>(code);
            r = (r + 1) & Mask;
            ++count;
            continue;
        }
        const std::uint32_t start = r - ReadPosition(c) - 1;
        const auto length = static_cast<std::uint32_t>(code) - (255 - Threshold);
        // Byte by byte: a match that overlaps its own output repeats it. The
        // whole match is copied, also where it runs past the decoded length.
        for (std::uint32_t k = 0; k < length; ++k) {
            const std::uint8_t b = ring[(start + k) & Mask];
            out[o++] = ring[r] = b;
            r = (r + 1) & Mask;
        }
        count += length;
    }
    FlushOutput(o);
}

void LZARI::FailWrite()
{
    WriteFailed = true;
    Fail("Write Error");
}

void LZARI::Fail(const char* message)
{
    std::printf("\n%s\n", message);
    std::fflush(stdout);
    throw std::runtime_error(message);
}
