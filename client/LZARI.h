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
// One object decodes one file pair. All its state lives in the object in
// fixed arrays (about 150 KB, buffers included); the decode itself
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
    // read, and when the output cannot be written ("Write Error").
    // True once the whole stream has been decoded and written.
    bool UnpackFile(const std::string& in, const std::string& out);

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
    static constexpr std::size_t OutBufferSize = 1 << 16;

    // The coder's registers while a decode runs: the interval, the code
    // value and the bits read ahead (BitCount of them, in the low bits of
    // BitBuffer, oldest first).
    struct Coder {
        std::uint32_t RangeLow;
        std::uint32_t RangeHigh;
        std::uint32_t CodeValue;
        std::uint64_t BitBuffer;
        std::uint32_t BitCount;
    };

    void Expand();
    void DecodeStream(Coder c); // by value: a local the compiler keeps in registers
    void PrimeDecoder(Coder& c);
    void InitModels();
    int ReadSymbol(Coder& c);
    std::uint32_t ReadPosition(Coder& c);
    int FindSymbol(std::uint32_t x) const;
    static std::uint32_t FindPosition(std::uint32_t x);
    void RaiseSymbolFrequency(int s);
    void Renormalise(Coder& c);
    std::uint32_t ReadBits(Coder& c, std::uint32_t n);
    void FillBits(Coder& c);
    int ReadByte();
    bool ReadLength();
    void RefillInput();
    void FlushOutput(std::size_t count);
    [[noreturn]] static void Fail(const char* message);

    int InFile = -1;  // open only while UnpackFile runs; owned by it
    int OutFile = -1;
    std::uint32_t DecodedLength = 0;
    std::array<std::uint8_t, RingSize + LongestMatch - 1> RingBuffer{};
    std::array<std::int32_t, CodeCount> CharToSymbol{};
    std::array<std::int32_t, CodeCount + 1> SymbolToChar{};
    std::array<std::uint32_t, CodeCount + 1> SymbolFreq{};
    std::array<std::uint32_t, CodeCount + 1> SymbolCumFreq{};

    // Buffered input and output, so that the decode costs no system call per
    // byte. InputEnded: the input has reported its end; no more reads.
    std::array<std::uint8_t, InBufferSize> InBuffer{};
    std::size_t InPos = 0;
    std::size_t InEnd = 0;
    bool InputEnded = false;
    std::array<std::uint8_t, OutBufferSize> OutBuffer{};
};
