// The updater's command line: any arguments give the text after the leading
// blanks of their join, and any path names the file it replaces: the path
// less the extension of its last name.
//
// Input: the arguments, separated by NUL bytes; the whole input is also
// taken as a path.
#include "CommandLine.h"
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> arguments;
    std::string joined;
    for (std::size_t at = 0; at <= input.size();) {
        const std::size_t nul = std::min(input.find('\0', at), input.size());
        arguments.emplace_back(input.substr(at, nul - at));
        joined += (at == 0 ? "" : " ") + arguments.back();
        at = nul + 1;
    }
    const std::string argument = CommandLineArgument(arguments);
    const std::size_t start = joined.find_first_not_of(" \t");
    const std::string expected = start == std::string::npos ? std::string() : joined.substr(start);
    if (argument != expected) fuzzsupport::Fail("the argument is not the joined arguments less leading blanks");

    const std::size_t slash = input.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = input.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot >= nameStart;
    const std::string target = TargetName(input);
    if (target != (hasExtension ? input.substr(0, dot) : input))
        fuzzsupport::Fail("the target is not the path less its extension");
    return 0;
}
