// The decoder of packed catalogue files.
//
// A packed file is the decoded length (unsigned 32-bit, little-endian)
// followed by an LZARI stream: LZSS matches over a 4096-byte ring whose
// literals and match lengths are arithmetic-coded with an adaptive model and
// whose match positions with a fixed one. The stream has no end marker: the
// decode stops once it has produced the decoded length, and every bit it
// needs beyond the end of the file reads as 1. A match is always copied
// whole, so the output can exceed the decoded length by up to 59 bytes.
//
// A declared length that no stream of the input's size can produce is
// refused before anything is decoded (see MaxDecodedLength), so that a reply
// that is no packed catalogue cannot fill the disk.
//
// One object decodes one file pair. All its state lives in the object in
// fixed arrays (about 140 KB, buffers included); the decode itself
// allocates nothing. Objects share no state,
// so two threads may decode at once with an object each.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class LZARI {
public:
    LZARI();
    virtual ~LZARI();
    LZARI(const LZARI&) = delete;
    LZARI& operator=(const LZARI&) = delete;

    // Decodes the file `in` into the file `out` (created, or truncated when it
    // exists). Both opens are attempted, input first; when either fails the
    // other is closed again and the result is false, with nothing decoded
    // (so a missing input still leaves an empty output behind).
    // Throws std::runtime_error, after printing the message framed by line
    // breaks on standard output and closing both files, when the input holds
    // fewer than 4 bytes ("Read Error", the output stays empty) or cannot be
    // read, when the declared length exceeds MaxDecodedLength of the input's
    // size ("Length Error", the output stays empty), and when the output
    // cannot be written or flushed to the disk ("Write Error").
    // True once the whole stream has been decoded, written and synced.
    bool UnpackFile(const std::string& in, const std::string& out);

    // After UnpackFile threw: the failure was a write of the output (a full
    // disk), which may have left a partial output behind.
    bool OutputWriteFailed() const { return WriteFailed; }

    // The longest decoded length that a packed file of `packedSize` bytes
    // (header included) can declare.
    //
    // Each symbol narrows the coder's interval, and each bit of the stream
    // doubles it again; the interval is at most 2^17 wide and, before every
    // symbol, more than 2^15 (a quarter). So the bits read are at least the
    // sum of -log2(w'/w) over the symbols, less 2. For a width w > 2^15 the
    // new width w' is below w * f / total + 1 (integer division), f being
    // the symbol's frequency:
    //  - a code symbol: the other 313 codes keep a frequency of at least 1
    //    and the total stays at most 32767, so f / total <= 1 - 313/32767,
    //    and a symbol costs at least 0.0138 bits: a literal yields at most
    //    72.45 bytes per bit;
    //  - a match also codes its position, whose fixed frequency is at most
    //    49 of 28568: at least 9.16 bits for at most 60 bytes, 6.55 bytes
    //    per bit.
    // Hence at most 73 decoded bytes per bit read. The decoder reads 17 bits
    // ahead and an encoder ends its stream with a few bits of its own; 64
    // bits of slack cover both. A real catalogue packs to far fewer bytes per
    // bit, so one that arrives cut short (whose missing bits read as 1) stays
    // well within the bound and still decodes.
    static constexpr std::uint64_t MaxBytesPerBit = 73;
    static constexpr std::uint64_t SlackBits = 64;
    static constexpr std::uint64_t MaxDecodedLength(std::uint64_t packedSize)
    {
        const std::uint64_t streamBits = packedSize > 4 ? 8 * (packedSize - 4) : 0;
        return MaxBytesPerBit * (streamBits + SlackBits);
    }

    static constexpr std::uint32_t RingSize = 4096;
    static constexpr std::uint32_t LongestMatch = 60;
    static constexpr std::uint32_t Threshold = 2; // matches this short are not coded
    static constexpr int CodeCount = 256 + LongestMatch - Threshold; // 314
    static constexpr std::uint32_t FirstWritePosition = RingSize - LongestMatch; // 4036
    static constexpr std::uint32_t Quarter = 0x8000;
    static constexpr std::uint32_t Half = 0x10000;
    static constexpr std::uint32_t ThreeQuarters = 0x18000;
    static constexpr std::uint32_t Top = 0x20000;
    static constexpr std::uint32_t CodeBits = 17;
    static constexpr std::uint32_t HalvingThreshold = 32767;

private:
    static constexpr std::size_t InBufferSize = 1 << 16;
    // Output is gathered after the last RingSize bytes produced and written
    // out in pieces of this size.
    static constexpr std::size_t OutChunk = 1 << 16;
    // Room behind a piece: a match that starts just before its end runs on
    // for up to LongestMatch bytes, and a copy may write up to WideCopy - 1
    // bytes beyond the match.
    static constexpr std::uint32_t WideCopy = 16;
    static constexpr std::size_t WindowSize = RingSize + OutChunk + LongestMatch + WideCopy;
    // The models' tables are padded with zeros up to this size, so that the
    // searches over them take a fixed number of steps and the update of the
    // cumulative frequencies can work in whole vectors.
    static constexpr std::size_t ModelSize = 512;

    // The coder's registers while a decode runs, and the read position in
    // InBuffer.
    //
    // The decoder needs the code value only as its offset from RangeLow,
    // and each doubling of the interval doubles that offset and adds the
    // next bit of the stream, whichever half or quarter the algorithm
    // subtracts. So the offset sits in the top 17 bits of Bits, above the
    // stream bits read ahead (BitCount of them, the first read the highest):
    // a renormalisation by n doublings is one shift of Bits by n.
    struct Coder {
        std::uint32_t RangeLow;
        std::uint32_t RangeLast; // RangeHigh - 1: fits in 17 bits
        std::uint64_t Bits;
        std::uint32_t BitCount;
        std::size_t InPos;
        std::size_t InEnd;
    };

    void Expand();
    void DecodeStream(Coder c); // by value: a local the compiler keeps in registers
    void PrimeDecoder(Coder& c);
    void InitModels();
    int ReadSymbol(Coder& c);
    std::uint32_t ReadPosition(Coder& c);
    int FindSymbol(std::uint32_t x) const;
    int FirstOfEqualFrequency(int s) const;
    static std::uint32_t FindPosition(std::uint32_t x);
    void RaiseSymbolFrequency(int s);
    void HalveSymbolFrequencies();
    void Narrow(Coder& c, std::uint32_t lowOffset, std::uint32_t highOffset);
    void Renormalise(Coder& c);
    void FillBits(Coder& c);
    Coder FillBitsByteWise(Coder c);
    int ReadByte();
    bool ReadLength();
    void RefillInput();
    void FlushOutput(std::size_t from, std::size_t to);
    static void CopyMatch(std::uint8_t* to, std::uint32_t distance, std::uint32_t length);
    [[noreturn]] static void Fail(const char* message);
    [[noreturn]] void FailWrite();

    int InFile = -1;  // open only while UnpackFile runs; owned by it
    int OutFile = -1;
    std::uint32_t DecodedLength = 0;
    std::uint64_t InputSize = 0; // bytes in the input file
    bool WriteFailed = false;
    // The algorithm's ring laid out flat: the last RingSize bytes produced,
    // then the output not yet written. A match is copied from its distance
    // back in one run, several bytes at a time where it does not overlap
    // itself; when a piece has been written, its last RingSize bytes move to
    // the front.
    alignas(16) std::array<std::uint8_t, WindowSize> Window{};
    std::array<std::int32_t, CodeCount> CharToSymbol{};
    std::array<std::int32_t, CodeCount + 1> SymbolToChar{};
    // Frequencies and their sums never exceed the halving threshold, so they
    // fit in 16 bits: eight to a vector.
    alignas(16) std::array<std::uint16_t, ModelSize> SymbolFreq{};
    alignas(16) std::array<std::uint16_t, ModelSize> SymbolCumFreq{};

    // Buffered input, so that the decode costs no system call per byte.
    // InputEnded: the input has reported its end; no more reads.
    std::array<std::uint8_t, InBufferSize> InBuffer{};
    std::size_t InPos = 0;
    std::size_t InEnd = 0;
    bool InputEnded = false;
};
