// The catalogue decoder on raw input: any file must decode, or be refused,
// without a memory error or undefined behaviour, and what it decodes must be
// what the plain reading of the algorithm (LzariReference.h) decodes.
#include "FuzzSupport.h"
#include "LzariReference.h"
#include "store/LZARI.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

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
    const std::string_view packed(reinterpret_cast<const char*>(data), size);
    static auto& in = *new fuzzsupport::MemoryFile;
    static auto& out = *new fuzzsupport::MemoryFile;
    in.Write(packed);
    static auto& lzari = *new LZARI;
    try {
        // A match is copied whole, so the output may pass the declared
        // length by less than one longest match.
        if (lzari.UnpackFile(in.Path(), out.Path())) {
            const std::string decoded = out.Read();
            const std::size_t declared = DeclaredLength(data);
            if (decoded.size() < declared || decoded.size() >= declared + LZARI::LongestMatch)
                fuzzsupport::Fail("the decoded size does not fit the declared length");
            if (decoded != lzari_reference::Decode(packed))
                fuzzsupport::Fail("the decoded bytes differ from the plain algorithm's");
        }
    } catch (const std::runtime_error&) {
        // A refused input ("Read Error", "Length Error"): expected for short
        // files and for lengths no stream of the input's size can code.
    }
    return 0;
}
