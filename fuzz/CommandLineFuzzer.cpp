// The updater's command line, by properties that fix the rules without
// restating them. The argument: it never starts with a blank or a tab;
// blanks and tabs in front of the first argument change nothing; one
// argument that starts with neither comes back as it is; several arguments
// read as their one-blank join given as one; arguments of blanks and tabs
// alone give "". The file a new program replaces: built from a folder part, a
// name and an extension, the path less its extension comes back, and a path
// without an extension names itself; for any path the result is the path
// less a tail that is one "." and no "." or "/" after it.
//
// Input: the arguments, separated by NUL bytes; the whole input is also
// taken as a path, and the first three arguments as a folder part, a name and
// an extension.
#include "CommandLine.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Without(std::string text, std::string_view characters)
{
    text.erase(std::remove_if(text.begin(), text.end(),
                              [&](char c) { return characters.find(c) != std::string_view::npos; }),
               text.end());
    return text;
}

void CheckArgument(const std::vector<std::string>& arguments)
{
    const std::string argument = CommandLineArgument(arguments);
    if (!argument.empty() && IsBlank(argument.front())) fuzzsupport::Fail("the argument starts with a blank");

    std::vector<std::string> padded = arguments;
    padded.front().insert(0, " \t ");
    if (CommandLineArgument(padded) != argument) fuzzsupport::Fail("blanks in front changed the argument");

    const bool allBlank = std::all_of(arguments.begin(), arguments.end(), [](const std::string& a) {
        return std::all_of(a.begin(), a.end(), IsBlank);
    });
    if (allBlank && !argument.empty()) fuzzsupport::Fail("blanks alone gave an argument");

    const std::string& first = arguments.front();
    if (first.empty() || IsBlank(first.front())) return;
    if (CommandLineArgument({first}) != first) fuzzsupport::Fail("one argument did not come back as it is");
    std::string joined = first;
    for (std::size_t i = 1; i < arguments.size(); ++i) joined += ' ' + arguments[i];
    if (argument != joined) fuzzsupport::Fail("the arguments are not read as their one-blank join");
}

void CheckTarget(std::string_view path, const std::vector<std::string>& parts)
{
    const std::string target = TargetName(path);
    const std::string_view rest = path.substr(std::min(target.size(), path.size()));
    if (path.substr(0, target.size()) != target ||
        (!rest.empty() && (rest.front() != '.' || rest.find_first_of("./", 1) != std::string_view::npos)))
        fuzzsupport::Fail("the target is not the path less a tail of one extension");

    const std::string& folderText = parts[0];
    const std::string folder = folderText.substr(0, folderText.rfind('/') + 1);
    const std::string name = Without(parts.size() > 1 ? parts[1] : "", "./");
    const std::string extension = Without(parts.size() > 2 ? parts[2] : "", "./");
    if (TargetName(folder + name) != folder + name) fuzzsupport::Fail("a path without extension names another file");
    if (TargetName(folder + name + "." + extension) != folder + name)
        fuzzsupport::Fail("a path less its extension did not come back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= input.size();) {
        const std::size_t nul = std::min(input.find('\0', at), input.size());
        parts.emplace_back(input.substr(at, nul - at));
        at = nul + 1;
    }
    CheckArgument(parts);
    CheckTarget(input, parts);
    return 0;
}
