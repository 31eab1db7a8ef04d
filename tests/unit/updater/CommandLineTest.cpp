// The updater's command line: the argument it takes and the program file that
// argument names.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CommandLine, TheArgumentIsTheTextAfterTheProgramNameVerbatim)
{
    const struct {
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {{}, ""},
        {{""}, ""},
        {{" "}, ""},
        {{"\t", " ", ""}, ""},
        {{"mirvex.new"}, "mirvex.new"},
        {{"  \tmirvex.new"}, "mirvex.new"},
        {{"mirvex.new  "}, "mirvex.new  "},            // trailing blanks stay
        {{"\"mirvex.new\""}, "\"mirvex.new\""},        // quotes stay
        {{"my", "new.prog"}, "my new.prog"},           // one text, joined by one blank
        {{"", "a", "", "b"}, "a  b"},                  // empty arguments keep their blanks
        {{"dir with blanks/mirvex.new"}, "dir with blanks/mirvex.new"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "]";
        EXPECT_EQ(CommandLineArgument(c.arguments), c.expected) << shown;
    }
}

TEST(CommandLine, TheTargetIsTheArgumentWithTheExecutableSuffixForItsExtension)
{
    const struct {
        const char* argument;
        const char* target;
    } cases[] = {
        {"mirvex.new", "mirvex"},
        {"Mirvex.new", "Mirvex"},
        {"sub/mirvex.new", "sub/mirvex"},
        {"a.tar.gz", "a.tar"},                   // only the last extension
        {"newprog", "newprog"},                  // no extension: names itself
        {"a.b/new", "a.b/new"},                  // a dot in a folder does not count
        {"\"mirvex.new\"", "\"mirvex"},
        {".new", ""},
        {"dir/.new", "dir/"},
    };
    for (const auto& c : cases) EXPECT_EQ(TargetName(c.argument), c.target) << c.argument;
}
