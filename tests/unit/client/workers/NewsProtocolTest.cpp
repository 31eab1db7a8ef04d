/*
 * Checks the text rules of the news exchange: the login datagram, how a version answer is
 * recognised and read, where the news text starts and ends, which server address is used and how
 * the settings file is named.
 */
#include "shared/Globals.h"
#include "workers/NewsProtocol.h"
#include "workers/UdpClientThread.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(NewsProtocol, LoginDatagramIsTheTwentyTwoBytesOfTheLoginText)
{
    const std::string login = news::LoginDatagram(ClientVersion);
    EXPECT_EQ(login, "$1login$2corvale$31005");
    EXPECT_EQ(login.size(), 22u);
}

TEST(NewsProtocol, AnnouncedVersionCountsCharactersAndConverts)
{
    const std::string chinese20 = "新闻新闻新闻新闻新闻新闻新闻新闻新闻新闻"; // 20 characters, 60 bytes
    // The version text starts after the first twenty UTF-8 characters, not bytes, and loses its
    // last character whatever it is. It reads decimal, '$' hex or '0x' hex, allows leading blanks
    // and must fit a signed 32-bit value.
    const struct {
        std::string answer;
        std::optional<std::int32_t> version;
    } cases[] = {
        {"$NEW_MSG_VERSIONxxxx17$", 17},
        {"$NEW_MSG_VERSIONxxxx$1A$", 26},
        {"$NEW_MSG_VERSIONxxxx0x1a$", 26},
        {"$NEW_MSG_VERSIONxxxx  -5$", -5},
        {"$NEW_MSG_VERSIONxxxx2147483647$", 2147483647},
        {"$NEW_MSG_VERSIONxxxx7新", 7},            // the last character is one character
        {chinese20 + "42$", 42},                    // so are the first twenty
        {std::string("$NEW_MSG_VERSIONxxxx17$\0garbage", 31), 17}, // text ends at the zero
        {"$NEW_MSG_VERSIONxxxx$", std::nullopt},    // 21 characters: no version text
        {"$NEW_MSG_VERSIONxxx$", std::nullopt},     // shorter still
        {"$", std::nullopt},
        {"$NEW_MSG_VERSIONxxxx17 $", std::nullopt}, // trailing blank
        {"$NEW_MSG_VERSIONxxxx2147483648$", std::nullopt}, // overflow
        {"$NEW_MSG_VERSIONxxxx$100000000$", std::nullopt},
        {"$NEW_MSG_VERSIONxxxxabc$", std::nullopt},
        {std::string("$NEW_MSG_VERSIONxx\0x17$", 23), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(news::AnnouncedVersion(c.answer), c.version) << '"' << c.answer << '"';
}

TEST(NewsProtocol, OnlyAnAnswerBeginningWithDollarIsAVersionAnswer)
{
    // Only the first byte decides, so a leading zero or an empty answer is no version answer.
    EXPECT_TRUE(news::IsVersionAnswer("$NEW_MSG_VERSIONxxxx17$"));
    EXPECT_FALSE(news::IsVersionAnswer("#NEW_MSG_VERSIONxxxx17$"));
    EXPECT_FALSE(news::IsVersionAnswer(std::string("\0$", 2)));
    EXPECT_FALSE(news::IsVersionAnswer(""));
}

TEST(NewsProtocol, NewsTextSkipsTheFirstByteAndEndsAtAZero)
{
    std::string twoHundred(200, 'n');
    for (std::size_t i = 0; i < twoHundred.size(); ++i) twoHundred[i] = static_cast<char>('a' + i % 26);
    // The first byte is skipped and the zero at index 9 ends the text, leaving indices 1 to 8.
    twoHundred[9] = '\0';
    const struct {
        std::string answer;
        std::string text;
    } cases[] = {
        {twoHundred, "bcdefghi"},
        {"$", ""},
        {"$今日新闻 & more", "今日新闻 & more"},
        {std::string("\0news", 5), "news"},
        {std::string(254, 'x'), std::string(253, 'x')},
    };
    // The skipped byte may itself be a zero, and 254 bytes give 253, so no length cap shows at
    // that size.
    for (const auto& c : cases) EXPECT_EQ(news::NewsText(c.answer), c.text);
}

TEST(NewsProtocol, ServerAddressIsTheLastListedAndNeverZero)
{
    using A = platform::Ipv4Address;
    // The last listed address is used. An all-zero last one gives no text, while a zero earlier in
    // the list is passed over.
    const struct {
        std::vector<A> addresses;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{A{127, 0, 0, 1}}, "127.0.0.1"},
        {{A{10, 0, 0, 1}, A{192, 168, 200, 255}}, "192.168.200.255"},
        {{A{10, 0, 0, 1}, A{0, 0, 0, 0}}, ""},
        {{A{0, 0, 0, 0}, A{10, 0, 0, 1}}, "10.0.0.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(news::ServerAddressText(c.addresses), c.text);
}

TEST(NewsProtocol, NewsSettingsFileFollowsTheExecutablesName)
{
    // Names equal to mirvex ignoring case become lower-case mirvex.xn, and other names keep their
    // spelling. A file extension is replaced by .xn, but a dot in a folder name is left alone.
    const struct {
        std::string executable;
        std::string file;
    } cases[] = {
        {"/opt/app/Mirvex", "/opt/app/mirvex.xn"},
        {"/opt/app/MIRVEX", "/opt/app/mirvex.xn"},
        {"/opt/app/mirvex.bin", "/opt/app/mirvex.xn"},
        {"/opt/app/Other", "/opt/app/Other.xn"},
        {"/opt/app/tool.exe", "/opt/app/tool.xn"},
        {"/opt/app.d/Viewer", "/opt/app.d/Viewer.xn"},
    };
    for (const auto& c : cases) EXPECT_EQ(NewsSettingsFile(c.executable), c.file) << c.executable;
}
