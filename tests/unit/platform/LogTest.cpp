// Text from the network in log lines: escaped so that it cannot end a line
// or steer the terminal.
#include "platform/Log.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>

using platform::log::Escaped;

TEST(Log, EscapedWritesControlsBackslashesAndInvalidUtf8AsEscapes)
{
    const struct {
        const char* what;
        std::string text;
        std::string escaped;
    } cases[] = {
        {"plain text stays", "GET http://h/a.rar failed: 404", "GET http://h/a.rar failed: 404"},
        {"Chinese stays", "今日新闻 A&B", "今日新闻 A&B"},
        {"line ends", "a\nb\r\nc", "a\\nb\\r\\nc"},
        {"tab", "a\tb", "a\\tb"},
        {"escape sequence", "\x1b[31mred", "\\x1b[31mred"},
        {"other C0 and zero", std::string("a\x01\x08\x00z", 5), "a\\x01\\x08\\x00z"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"a backslash cannot pass for an escape", "a\\nb", "a\\\\nb"},
        {"C1 control CSI", "a\xc2\x9b" "31m", "a\\u009b31m"},
        {"NEL", "a\xc2\x85", "a\\u0085"},
        {"first character after C1", "\xc2\xa0", "\xc2\xa0"},
        {"lone continuation byte", "a\x80z", "a\\x80z"},
        {"lone high byte (CSI in 8-bit terminals)", "a\x9b" "31m", "a\\x9b31m"},
        {"cut sequence at the end", "a\xe4\xbb", "a\\xe4\\xbb"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"overlong line feed", "\xe0\x80\x8a", "\\xe0\\x80\\x8a"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"four-byte character stays", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Escaped(c.text).Text, c.escaped);
    }
    EXPECT_EQ(Escaped(QStringLiteral("新\n闻")).Text, "新\\n闻");
}

TEST(Log, AnEscapedTextStaysOnItsLineUnquoted)
{
    testsupport::LogCapture log;
    qCWarning(platform::log::News) << "answer:" << Escaped(std::string("1\nmirvex.update: forged\r\x1b[2K"))
                                   << "- ignored";
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].category, "mirvex.news");
    EXPECT_EQ(lines[0].text, "answer: 1\\nmirvex.update: forged\\r\\x1b[2K - ignored");
}
