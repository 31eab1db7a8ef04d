// The catalogue decoder on raw input: any file must decode, or be refused,
// without a memory error or undefined behaviour.
#include "FuzzSupport.h"
#include "LZARI.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace {

// Inputs that declare more than this are skipped: a large declared length
// only makes the run slow (the decoder writes it out of 1-bits), it reaches
// no other code.
constexpr std::uint32_t MaxDeclaredLength = 1u << 16;

std::uint32_t DeclaredLength(const std::uint8_t* data)
{
    return data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= 4 && DeclaredLength(data) > MaxDeclaredLength) return -1;
    static auto& in = *new fuzzsupport::MemoryFile;
    static auto& out = *new fuzzsupport::MemoryFile;
    in.Write({reinterpret_cast<const char*>(data), size});
    static auto& lzari = *new LZARI;
    try {
        // A match is copied whole, so the output may pass the declared
        // length by less than one longest match.
        if (lzari.UnpackFile(in.Path(), out.Path())) {
            const std::size_t length = out.Read().size(), declared = DeclaredLength(data);
            if (length < declared || length >= declared + LZARI::LongestMatch)
                fuzzsupport::Fail("the decoded size does not fit the declared length");
        }
    } catch (const std::runtime_error&) {
        // A refused input ("Read Error"): expected for short files.
    }
    return 0;
}
