/*
 * Tests the platform::text helpers: round trips between UTF-8, UTF-16 and QString, the counting of
 * UTF-16 units, and case rules that touch ASCII letters only.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace platform::text;

TEST(Text, RoundTripsChineseAndAscii)
{
    const std::string samples[] = {"", "pic_new", "风景/山水", "Qorim需要升级才能运行", "😀 emoji"};
    for (const auto& s : samples) {
        EXPECT_EQ(FromUtf16(ToUtf16(s)), s);
        EXPECT_EQ(FromQString(ToQString(s)), s);
    }
}

TEST(Text, CountsUtf16UnitsNotBytes)
{
    EXPECT_EQ(Utf16Length("abc"), 3u);
    // Each of these characters is three UTF-8 bytes but one UTF-16 unit.
    EXPECT_EQ(Utf16Length("风景"), 2u);  // 6 bytes, 2 units
    EXPECT_EQ(Utf16Length("😀"), 2u);    // a surrogate pair
}

TEST(Text, InvalidUtf8BecomesReplacementCharacter)
{
    EXPECT_EQ(ToUtf16(std::string("a\xff" "b")), std::u16string(u"a\uFFFDb"));
}

TEST(Text, AsciiCaseRulesLeaveOtherBytesAlone)
{
    EXPECT_EQ(AsciiLower("Mirvex.NEW"), "mirvex.new");
    EXPECT_TRUE(EqualsIgnoringAsciiCase("URL", "url"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("url1", "url"));
    // Only ASCII letters change. The two-byte 'Ä' and the Chinese character pass through
    // untouched.
    EXPECT_EQ(AsciiLower("ÄB风"), "Äb风");
}
