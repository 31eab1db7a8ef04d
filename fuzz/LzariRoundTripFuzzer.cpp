// The catalogue decoder against the test packer: whatever is packed decodes
// to exactly the same bytes.
#include "FuzzSupport.h"
#include "LzariPacker.h"
#include "store/LZARI.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string original(reinterpret_cast<const char*>(data), size);
    static auto& in = *new fuzzsupport::MemoryFile;
    static auto& out = *new fuzzsupport::MemoryFile;
    in.Write(testsupport::PackLzari(original));
    static auto& lzari = *new LZARI;
    if (!lzari.UnpackFile(in.Path(), out.Path())) fuzzsupport::Fail("a packed file was not decoded");
    if (out.Read() != original) fuzzsupport::Fail("the round trip changed the data");
    return 0;
}
