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

// A user info ends where libcurl ends it, also when its password holds an
// unencoded "/", "?", "#" or blank; a URL that libcurl reads as a host keeps
// its "@" in the path; running text around a URL keeps every word, and the
// host named is the one a request would go to.
TEST(Log, EscapedTakesOutEveryPasswordAndNothingElse)
{
    ExpectEscaped({
        {"no path", "http://su:Zq7%40Xk9@127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"a query and no path", "http://su:Zq7%40Xk9@127.0.0.1:8080?x.jpg", "http://127.0.0.1:8080?x.jpg"},
        {"a / in the password", "malformed URL: http://u1:Zq7/Xk9@127.0.0.1:8082/corvale/ndata.rar",
         "malformed URL: http://127.0.0.1:8082/corvale/ndata.rar"},
        {"a ? in the password", "http://u1:Zq7?Xk9@127.0.0.1:8082/a.jpg", "http://127.0.0.1:8082/a.jpg"},
        {"a # in the password", "http://u1:Zq7#Xk9@127.0.0.1:8082/a.jpg", "http://127.0.0.1:8082/a.jpg"},
        {"a / in the password, no path", "http://u1:Zq7/Xk9@127.0.0.1:8082", "http://127.0.0.1:8082"},
        {"a / in the password, an @ in the path", "http://u1:Zq7/Xk9@127.0.0.1:8082/pic@2x.jpg",
         "http://127.0.0.1:8082/pic@2x.jpg"},
        {"a / and a blank in the password", "http://u1:Zq7/X k9@h/a", "http://h/a"},
        {"a blank in the user name", "http://mir vex:s3cret@127.0.0.1:1/f.bin", "http://127.0.0.1:1/f.bin"},
        // libcurl takes host u1 and port 123, and the rest as the path.
        {"a decimal port before the first /", "http://u1:123/Xk9@127.0.0.1:8082/a",
         "http://u1:123/Xk9@127.0.0.1:8082/a"},
        {"an @ in a picture name", "http://h/img/pic@2x.jpg", "http://h/img/pic@2x.jpg"},
        {"an @ in a picture name after a password", "http://u:p@h/img/pic@2x.jpg", "http://h/img/pic@2x.jpg"},
        {"an @ in a fragment", "http://h#to=bob@x", "http://h#to=bob@x"},
        {"an @ in a query without a path", "http://h:8080?to=bob@x", "http://h:8080?to=bob@x"},
        {"an IPv6 host", "http://[::1]:8080/", "http://[::1]:8080/"},
        {"an IPv6 host, an @ in the path", "http://[::1]/a@b", "http://[::1]/a@b"},
        {"a password before an IPv6 host", "http://u:p@[::1]:8080/a@b", "http://[::1]:8080/a@b"},
        {"a password before an IPv6 host with a zone", "http://u:p@[fe80::1%25eth0]:80/x",
         "http://[fe80::1%25eth0]:80/x"},
        {"a mail address after a URL", "see http://example.com or write to bob@example.com",
         "see http://example.com or write to bob@example.com"},
        {"a mail address after a URL and punctuation", "(see http://example.com), or bob@example.com",
         "(see http://example.com), or bob@example.com"},
        {"a mail address after a URL with a port", "see http://example.com:8080 or write to bob@example.com",
         "see http://example.com:8080 or write to bob@example.com"},
        {"a word with an @ between two URLs", "http://h1 x@y http://u:p@h2/", "http://h1 x@y http://h2/"},
        {"three URLs", "http://a:1@h/x, http://b:pw/x@g/y and http://h/z@w",
         "http://h/x, http://g/y and http://h/z@w"},
        {"a URL with a password ends the text", "failed: http://u:p@h", "failed: http://h"},
        {"a URL without a host ends the text", "failed: http://u:p@", "failed: http://"},
        {"nothing after the scheme", "failed: http://", "failed: http://"},
        {"a user info never reaches into the next URL", "http://u:p/q http://h/a@b", "http://u:p/q http://h/a@b"},
    });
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
