/*
 * Turns the updater's already split arguments into one argument text, and maps that text to the
 * program file it replaces.
 */
#include "CommandLine.h"

#include "platform/Paths.h"

std::string CommandLineArgument(const std::vector<std::string>& arguments)
{
    std::string text;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) text += ' ';
        text += arguments[i];
    }
    // Example: {"", "a", "", "b"} joins to " a  b", and skipping the leading blank leaves "a  b".
    const auto start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

std::string TargetName(std::string_view newProgramPath)
{
    return platform::paths::ChangeExtension(newProgramPath, platform::paths::ExecutableSuffix);
}
