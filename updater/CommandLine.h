// What the updater's command line names. Both functions are pure, so they can
// be driven with any input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The argument: the command-line text after the program's own name, with
// leading blanks and tabs skipped and the rest kept verbatim (inner and
// trailing blanks, quotes). The process receives its arguments already
// split, so the text after the program name is `arguments` (those after the
// program name) joined by one blank. The main program passes exactly one.
// "" means no argument.
std::string CommandLineArgument(const std::vector<std::string>& arguments);

// The file the new program replaces: `newProgramPath` with its extension (the
// text from the last "." behind the last separator) replaced by the
// platform's executable suffix, which is empty here: "mirvex.new" names
// "mirvex"; a name without an extension names itself.
std::string TargetName(std::string_view newProgramPath);
