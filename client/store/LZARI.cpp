#include "store/LZARI.h"

#include "platform/FileDescriptor.h"
#include "platform/Files.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

struct PositionModel {
    // CumFreq[p]: the sum of the frequencies of positions p to 4095.
    std::array<std::uint32_t, LZARI::RingSize + 1> CumFreq{};
    // PositionOf[x]: the p with CumFreq[p + 1] <= x < CumFreq[p]. Sized to a
    // power of two above the total, so that a masked index stays inside.
    std::array<std::uint16_t, 1 << 15> PositionOf{};
};

constexpr PositionModel MakePositionModel()
{
    PositionModel model;
    for (std::uint32_t i = LZARI::RingSize; i > 0; --i)
        model.CumFreq[i - 1] = model.CumFreq[i] + PositionFrequency(i - 1);
    for (std::uint32_t p = 0; p < LZARI::RingSize; ++p) {
        for (std::uint32_t x = model.CumFreq[p + 1]; x < model.CumFreq[p]; ++x)
            model.PositionOf[x] = static_cast<std::uint16_t>(p);
    }
    return model;
}

constexpr PositionModel Positions = MakePositionModel();
static_assert(Positions.CumFreq[0] == 28568 && Positions.CumFreq[0] < Positions.PositionOf.size());
static_assert(PositionFrequency(0) == 49 && PositionFrequency(4095) == 2);

// Bits below the 17 of the code value's offset in Coder::Bits.
constexpr std::uint32_t StreamBits = 64 - LZARI::CodeBits;

// Eight 16-bit counters in one vector register (SSE2 on x86-64; plain code
// where there is no such register).
using Lanes = std::uint16_t __attribute__((vector_size(16)));
constexpr std::size_t LaneCount = 8;

// LeadingOnes[k]: 1 in the first k lanes, 0 in the others.
constexpr std::array<std::array<std::uint16_t, LaneCount>, LaneCount> LeadingOnes = [] {
    std::array<std::array<std::uint16_t, LaneCount>, LaneCount> masks{};
    for (std::size_t k = 0; k < LaneCount; ++k)
        for (std::size_t lane = 0; lane < k; ++lane) masks[k][lane] = 1;
    return masks;
}();

[[gnu::always_inline]] inline void AddLanes(std::uint16_t* counters, const std::uint16_t* amounts)
{
    Lanes a;
    Lanes b;
    std::memcpy(&a, counters, sizeof a);
    std::memcpy(&b, amounts, sizeof b);
    a += b;
    std::memcpy(counters, &a, sizeof a);
}

// Adds 1 to counters[0] to counters[n - 1], eight at a time; the vector that
// holds counters[n - 1] may reach up to seven counters further, which get 0.
[[gnu::always_inline]] inline void IncrementFirst(std::uint16_t* counters, std::uint32_t n)
{
    static constexpr std::array<std::uint16_t, LaneCount> ones = {1, 1, 1, 1, 1, 1, 1, 1};
    std::uint32_t j = 0;
    for (; j + LaneCount <= n; j += LaneCount) AddLanes(counters + j, ones.data());
    AddLanes(counters + j, LeadingOnes[n - j].data());
}

// The largest k with table[k] > x, or 0 when there is none, for a table
// that never rises from index 1 to its end (index Step * 2 - 1): a binary
// search of fixed steps, each a compare and a conditional move.
template <std::size_t Step>
[[gnu::always_inline]] inline std::size_t LastAbove(const std::uint16_t* table, std::uint32_t x, std::size_t pos = 0)
{
    pos = table[pos + Step] > x ? pos + Step : pos;
    if constexpr (Step > 1)
        return LastAbove<Step / 2>(table, x, pos);
    else
        return pos;
}

std::uint64_t BigEndian64(const std::uint8_t* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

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

// Tops the stream bits read ahead up to at least 17, enough for a
// renormalisation: eight bytes at once where the buffer holds them, of which
// as many whole bytes count as fit below the offset. The bits of the next,
// partly fitting byte are already in place too; the next fill puts the same
// bits there again.
[[gnu::always_inline]] inline void LZARI::FillBits(Coder& c)
{
    if (c.BitCount >= CodeBits) return;
    if (c.InEnd - c.InPos < sizeof(std::uint64_t)) {
        c = FillBitsByteWise(c);
        return;
    }
    c.Bits |= BigEndian64(InBuffer.data() + c.InPos) >> (CodeBits + c.BitCount);
    const std::uint32_t bytes = (StreamBits - c.BitCount) / 8;
    c.InPos += bytes;
    c.BitCount += 8 * bytes;
}

// Near the end of the buffer and of the input. After the end of the input
// every byte reads as 0xFF, so every further bit is 1.
// (The coder goes in and out by value, so that it can stay in registers.)
LZARI::Coder LZARI::FillBitsByteWise(Coder c)
{
    InPos = c.InPos;
    InEnd = c.InEnd;
    while (c.BitCount + 8 <= StreamBits) {
        const auto byte = static_cast<std::uint8_t>(ReadByte());
        c.Bits |= static_cast<std::uint64_t>(byte) << (StreamBits - 8 - c.BitCount);
        c.BitCount += 8;
    }
    c.InPos = InPos;
    c.InEnd = InEnd;
    return c;
}

// ---- Models ------------------------------------------------------------------

void LZARI::InitModels()
{
    SymbolFreq.fill(0); // entry 0 is the sentinel that ends the walk over equal frequencies
    SymbolCumFreq.fill(0);
    for (int s = CodeCount; s >= 1; --s) {
        CharToSymbol[s - 1] = s;
        SymbolToChar[s] = s - 1;
        SymbolFreq[s] = 1;
        SymbolCumFreq[s - 1] = static_cast<std::uint16_t>(SymbolCumFreq[s] + 1);
    }
}

// The s in 1..314 with SymbolCumFreq[s] <= x < SymbolCumFreq[s - 1], as the
// binary search over the falling sums finds it (1 when x is at or above
// SymbolCumFreq[1]). The padding of zeros is never above x.
[[gnu::always_inline]] inline int LZARI::FindSymbol(std::uint32_t x) const
{
    return static_cast<int>(LastAbove<ModelSize / 2>(SymbolCumFreq.data(), x)) + 1;
}

[[gnu::always_inline]] inline std::uint32_t LZARI::FindPosition(std::uint32_t x)
{
    // x is below the total, as the code value stays inside the interval; the
    // mask only keeps the read inside the table whatever the input.
    return Positions.PositionOf[x & (Positions.PositionOf.size() - 1)];
}

// The first symbol whose frequency equals that of s, where the walk back over
// equal frequencies ends. Frequencies never rise from symbol 1 to 314, so
// usually it is s itself, and otherwise a search finds it in 9 steps where
// the walk can take hundreds.
[[gnu::always_inline]] inline int LZARI::FirstOfEqualFrequency(int s) const
{
    const std::uint32_t f = SymbolFreq[static_cast<std::size_t>(s)];
    if (SymbolFreq[static_cast<std::size_t>(s - 1)] != f) return s;
    return static_cast<int>(LastAbove<ModelSize / 2>(SymbolFreq.data(), f)) + 1;
}

void LZARI::HalveSymbolFrequencies()
{
    std::uint32_t c = 0;
    for (int i = CodeCount; i >= 1; --i) {
        SymbolCumFreq[i] = static_cast<std::uint16_t>(c);
        SymbolFreq[i] = static_cast<std::uint16_t>((SymbolFreq[i] + 1) / 2);
        c += SymbolFreq[i];
    }
    SymbolCumFreq[0] = static_cast<std::uint16_t>(c);
}

[[gnu::always_inline]] inline void LZARI::RaiseSymbolFrequency(int s)
{
    if (SymbolCumFreq[0] >= HalvingThreshold) HalveSymbolFrequencies();
    const int i = FirstOfEqualFrequency(s);
    if (i < s) {
        const int codeAtI = SymbolToChar[i];
        const int codeAtS = SymbolToChar[s];
        SymbolToChar[i] = codeAtS;
        SymbolToChar[s] = codeAtI;
        CharToSymbol[codeAtI] = s;
        CharToSymbol[codeAtS] = i;
    }
    ++SymbolFreq[i];
    IncrementFirst(SymbolCumFreq.data(), static_cast<std::uint32_t>(i));
}

// ---- Arithmetic decoding -----------------------------------------------------

// Narrows the interval to [RangeLow + lowOffset, RangeLow + highOffset),
// which holds the code value, and renormalises it.
[[gnu::always_inline]] inline void LZARI::Narrow(Coder& c, std::uint32_t lowOffset, std::uint32_t highOffset)
{
    c.RangeLast = c.RangeLow + highOffset - 1;
    c.RangeLow += lowOffset;
    c.Bits -= static_cast<std::uint64_t>(lowOffset) << StreamBits;
    Renormalise(c);
}

// Doubles the interval until it holds the middle of the range without lying
// inside the middle half: while the interval lies in the lower or the upper
// half, it is moved to the lower half (the upper half shifted down) and
// doubled; while it lies in the middle half, it is shifted down a quarter and
// doubled; with each doubling one bit enters the code value.
//
// Taken one bit at a time that is three unpredictable branches per bit. The
// number of doublings can be read off the bits of the interval's ends: one
// for each leading bit that RangeLow and RangeLast share, then one for each
// following bit where RangeLow has a 1 and RangeLast a 0. Each doubling,
// whichever of the three it is, moves every bit below the top two up by one,
// shifting in a 0 at RangeLow and a 1 at RangeLast; at the end RangeLow is in
// the lower half and RangeLast in the upper. That fixes both ends after n
// doublings. The code value is moved with RangeLow, so its offset from it
// only doubles and takes in the next bit of the stream.
[[gnu::always_inline]] inline void LZARI::Renormalise(Coder& c)
{
    FillBits(c);
    const std::uint32_t low = c.RangeLow;
    const std::uint32_t last = c.RangeLast;
    const auto shared = static_cast<std::uint32_t>(std::countl_zero(((low ^ last) << 15) | (1u << 14)));
    const auto middle = static_cast<std::uint32_t>(std::countl_one(((low & ~last) << shared) << 16));
    const std::uint32_t n = shared + middle;
    c.RangeLow = (low << n) & (Half - 1);
    c.RangeLast = Half | ((last << n) & (Half - 1)) | ((1u << n) - 1);
    c.Bits <<= n;
    c.BitCount -= n;
}

void LZARI::PrimeDecoder(Coder& c)
{
    FillBits(c);
    c.Bits <<= CodeBits;
    c.BitCount -= CodeBits;
}

[[gnu::always_inline]] inline int LZARI::ReadSymbol(Coder& c)
{
    const std::uint32_t range = c.RangeLast - c.RangeLow + 1;
    const auto offset = static_cast<std::uint32_t>(c.Bits >> StreamBits);
    const std::uint32_t total = SymbolCumFreq[0];
    const std::uint32_t x = ((offset + 1) * total - 1) / range;
    const int s = FindSymbol(x);
    Narrow(c, range * SymbolCumFreq[static_cast<std::size_t>(s)] / total,
           range * SymbolCumFreq[static_cast<std::size_t>(s - 1)] / total);
    const int code = SymbolToChar[static_cast<std::size_t>(s)];
    RaiseSymbolFrequency(s);
    return code;
}

[[gnu::always_inline]] inline std::uint32_t LZARI::ReadPosition(Coder& c)
{
    const std::uint32_t range = c.RangeLast - c.RangeLow + 1;
    const auto offset = static_cast<std::uint32_t>(c.Bits >> StreamBits);
    constexpr std::uint32_t total = Positions.CumFreq[0];
    const std::uint32_t x = ((offset + 1) * total - 1) / range;
    const std::uint32_t p = FindPosition(x);
    Narrow(c, range * Positions.CumFreq[p + 1] / total, range * Positions.CumFreq[p] / total);
    return p;
}

// ---- Output ------------------------------------------------------------------

void LZARI::FlushOutput(std::size_t from, std::size_t to)
{
    while (from < to) {
        const ssize_t n = ::write(OutFile, Window.data() + from, to - from);
        if (n > 0) {
            from += static_cast<std::size_t>(n);
            continue;
        }
        // A short output (a full disk) must not pass for a decoded file.
        if (n == 0 || errno != EINTR) FailWrite();
    }
}

// Copies a match from `distance` (1 to 4096) bytes back. Byte by byte, a
// match that overlaps its own output repeats it; from WideCopy bytes back on,
// WideCopy bytes at a time give the same bytes, and the copy may write up to
// WideCopy - 1 bytes past the match, where nothing has been produced yet.
[[gnu::always_inline]] inline void LZARI::CopyMatch(std::uint8_t* to, std::uint32_t distance, std::uint32_t length)
{
    const std::uint8_t* from = to - distance;
    if (distance >= WideCopy) {
        for (std::uint32_t k = 0; k < length; k += WideCopy) std::memcpy(to + k, from + k, WideCopy);
        return;
    }
    for (std::uint32_t k = 0; k < length; ++k) to[k] = from[k];
}

// ---- The decode --------------------------------------------------------------

void LZARI::Expand()
{
    if (!ReadLength()) Fail("Read Error");
    if (DecodedLength == 0) return;
    if (DecodedLength > MaxDecodedLength(InputSize)) Fail("Length Error");
    Coder c{0, Top - 1, 0, 0, InPos, InEnd};
    PrimeDecoder(c);
    InitModels();
    DecodeStream(c);
}

void LZARI::DecodeStream(Coder c)
{
    std::uint8_t* const w = Window.data();
    // The ring as the algorithm starts it: positions 0-4035 blank, and 0 in
    // 4036-4095, which a stream made by an encoder never reads before they
    // are written.
    std::fill_n(w, LongestMatch, std::uint8_t{0});
    std::fill_n(w + LongestMatch, FirstWritePosition, static_cast<std::uint8_t>(' '));
    std::uint64_t left = DecodedLength; // bytes still to produce from w[RingSize] on
    std::size_t o = RingSize;
    for (;;) {
        // The length is compared only between symbols: a match is copied
        // whole, also where it runs past the decoded length.
        const std::size_t stop = RingSize + static_cast<std::size_t>(std::min<std::uint64_t>(left, OutChunk));
        while (o < stop) {
            const int code = ReadSymbol(c);
            if (code < 256) {
                w[o++] = static_cast<std::uint8_t>(code);
                continue;
            }
            const std::uint32_t distance = ReadPosition(c) + 1;
            const auto length = static_cast<std::uint32_t>(code) - (255 - Threshold);
            CopyMatch(w + o, distance, length);
            o += length;
        }
        FlushOutput(RingSize, o);
        const std::size_t produced = o - RingSize;
        if (produced >= left) return;
        left -= produced;
        std::memmove(w, w + produced, RingSize);
        o = RingSize;
    }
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
