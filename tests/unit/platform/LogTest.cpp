// Text from the network in log lines: escaped so that it cannot end a line
// or steer the terminal, and its URLs without user names and passwords.
#include "platform/Log.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::log::Escaped;

namespace {

struct Case {
    const char* what;
    std::string text;
    std::string escaped;
};

void ExpectEscaped(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Escaped(c.text).Text, c.escaped);
    }
}

} // namespace

TEST(Log, EscapedWritesControlsBackslashesAndInvalidUtf8AsEscapes)
{
    ExpectEscaped({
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
    });
    EXPECT_EQ(Escaped(QStringLiteral("新\n闻")).Text, "新\\n闻");
}

TEST(Log, EscapedLeavesTheUserNameAndPasswordOutOfEveryUrl)
{
    ExpectEscaped({
        {"user and password", "http://bob:hunter2secret@127.0.0.1:8080/corvale/none1.rar",
         "http://127.0.0.1:8080/corvale/none1.rar"},
        {"a user alone", "http://bob@h/a.rar", "http://h/a.rar"},
        {"an empty user", "http://@h/a.rar", "http://h/a.rar"},
        {"no path", "http://bob:pw@h:1", "http://h:1"},
        {"an @ in the path stays", "http://h:1/a@b", "http://h:1/a@b"},
        {"an @ in the path after a password stays", "http://u:p@h:1/a@b", "http://h:1/a@b"},
        {"an @ in a query stays", "http://h?to=bob@x", "http://h?to=bob@x"},
        {"an @ in the password", "http://bob:pa@ss@h/a", "http://h/a"},
        {"a blank in the password", "http://bob:pa ss@h/a", "http://h/a"},
        {"a line end in the password goes with it", "http://bob:pa\nss@h/a", "http://h/a"},
        {"a line end in the path is escaped", "http://bob:pw@h/a\nb", "http://h/a\\nb"},
        {"the scheme's case", "HTTP://bob:pw@h/a", "HTTP://h/a"},
        {"any scheme", "ftp://bob:pw@h/a", "ftp://h/a"},
        {"every URL of a text", "GET http://a:1@h/x failed; http://b:2@g/y too",
         "GET http://h/x failed; http://g/y too"},
        {"the second of two URLs", "http://h/x and http://bob:pw@g/y", "http://h/x and http://g/y"},
        {"no URL", "bob:pw@h mailed a@b", "bob:pw@h mailed a@b"},
    });
    EXPECT_EQ(Escaped(QStringLiteral("新 http://用户:密码@h/闻")).Text, "新 http://h/闻");
    EXPECT_EQ(platform::log::UserInfo("http://bob:pa@ss@h/a@b"), "bob:pa@ss@");
    EXPECT_EQ(platform::log::UserInfo("http://h/a@b"), "");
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
