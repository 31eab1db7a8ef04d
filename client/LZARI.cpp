#include "LZARI.h"

#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An open file descriptor, closed when the holder goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now; false when the close reported an error (a write the system
    // could not complete).
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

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
    try {
        Expand();
        FlushOutput();
    } catch (...) {
        InFile = OutFile = -1;
        throw; // the holders close both files on the way out
    }
    InFile = OutFile = -1;
    input.Close();
    if (!output.Close()) Fail("Write Error");
    return true;
}

void LZARI::Expand()
{
    if (!ReadLength()) Fail("Read Error");
    if (DecodedLength == 0) return;
    PrimeDecoder();
    InitModels();
    std::fill_n(RingBuffer.begin(), FirstWritePosition, static_cast<std::uint8_t>(' '));
    constexpr std::uint32_t Mask = RingSize - 1;
    std::uint32_t r = FirstWritePosition;
    // 64 bits: a last match may run up to 59 bytes past a length near 2^32.
    std::uint64_t count = 0;
    while (count < DecodedLength) {
        const int c = ReadSymbol();
        if (c < 256) {
            const auto b = static_cast<std::uint8_t>(c);
            WriteByte(b);
            RingBuffer[r] = b;
            r = (r + 1) & Mask;
            ++count;
            continue;
        }
        const std::uint32_t start = r - ReadPosition() - 1;
        const auto length = static_cast<std::uint32_t>(c) - (255 - Threshold);
        // Byte by byte: a match that overlaps its own output repeats it.
        for (std::uint32_t k = 0; k < length; ++k) {
            const std::uint8_t b = RingBuffer[(start + k) & Mask];
            WriteByte(b);
            RingBuffer[r] = b;
            r = (r + 1) & Mask;
        }
        count += length;
    }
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

void LZARI::PrimeDecoder()
{
    for (std::uint32_t i = 0; i < CodeBits; ++i) CodeValue = 2 * CodeValue + ReadBit();
}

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

int LZARI::ReadSymbol()
{
    const std::uint32_t range = RangeHigh - RangeLow;
    const std::uint32_t total = SymbolCumFreq[0];
    const std::uint32_t x = ((CodeValue - RangeLow + 1) * total - 1) / range;
    const int s = FindSymbol(x);
    RangeHigh = RangeLow + range * SymbolCumFreq[s - 1] / total;
    RangeLow = RangeLow + range * SymbolCumFreq[s] / total;
    Renormalise();
    const int c = SymbolToChar[s];
    RaiseSymbolFrequency(s);
    return c;
}

std::uint32_t LZARI::ReadPosition()
{
    const std::uint32_t range = RangeHigh - RangeLow;
    constexpr std::uint32_t total = Positions.CumFreq[0];
    const std::uint32_t x = ((CodeValue - RangeLow + 1) * total - 1) / range;
    const std::uint32_t p = FindPosition(x);
    RangeHigh = RangeLow + range * Positions.CumFreq[p] / total;
    RangeLow = RangeLow + range * Positions.CumFreq[p + 1] / total;
    Renormalise();
    return p;
}

int LZARI::FindSymbol(std::uint32_t x) const
{
    int lo = 1;
    int hi = CodeCount;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (SymbolCumFreq[mid] > x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::uint32_t LZARI::FindPosition(std::uint32_t x)
{
    // Every x at or above CumFreq[1] (only a stream that is no LZARI stream
    // gets past the total) is position 0, as the search over the table gives.
    return x < Positions.PositionOf.size() ? Positions.PositionOf[x] : 0;
}

void LZARI::RaiseSymbolFrequency(int s)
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
    int i = s;
    while (SymbolFreq[i] == SymbolFreq[i - 1]) --i;
    if (i < s) {
        const int codeAtI = SymbolToChar[i];
        const int codeAtS = SymbolToChar[s];
        SymbolToChar[i] = codeAtS;
        SymbolToChar[s] = codeAtI;
        CharToSymbol[codeAtI] = s;
        CharToSymbol[codeAtS] = i;
    }
    ++SymbolFreq[i];
    for (int j = i - 1; j >= 0; --j) ++SymbolCumFreq[j];
}

void LZARI::Renormalise()
{
    for (;;) {
        if (RangeLow >= Half) {
            CodeValue -= Half;
            RangeLow -= Half;
            RangeHigh -= Half;
        } else if (RangeLow >= Quarter && RangeHigh <= ThreeQuarters) {
            CodeValue -= Quarter;
            RangeLow -= Quarter;
            RangeHigh -= Quarter;
        } else if (RangeHigh > Half) {
            return;
        }
        RangeLow += RangeLow;
        RangeHigh += RangeHigh;
        CodeValue = 2 * CodeValue + ReadBit();
    }
}

std::uint32_t LZARI::ReadBit()
{
    BitMask >>= 1;
    if (BitMask == 0) {
        BitBuffer = ReadByte(); // -1 after the end: every further bit is 1
        BitMask = 128;
    }
    return (static_cast<std::uint32_t>(BitBuffer) & BitMask) != 0 ? 1 : 0;
}

int LZARI::ReadByte()
{
    if (InPos == InEnd) RefillInput();
    if (InPos == InEnd) return -1;
    return InBuffer[InPos++];
}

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

void LZARI::WriteByte(std::uint8_t b)
{
    if (OutPos == OutBuffer.size()) FlushOutput();
    OutBuffer[OutPos++] = b;
}

void LZARI::FlushOutput()
{
    std::size_t done = 0;
    while (done < OutPos) {
        const ssize_t n = ::write(OutFile, OutBuffer.data() + done, OutPos - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // A short output (a full disk) must not pass for a decoded file.
        if (n == 0 || errno != EINTR) Fail("Write Error");
    }
    OutPos = 0;
}

void LZARI::Fail(const char* message)
{
    std::printf("\n%s\n", message);
    std::fflush(stdout);
    throw std::runtime_error(message);
}
