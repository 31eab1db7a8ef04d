/*
 * Tests StrToInt, which reads a 32-bit integer from text and returns no value when it refuses.
 */
#include "platform/StrToInt.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using platform::StrToInt;

TEST(StrToInt, ReadsDecimalAndHexadecimalAndRefusesTheRest)
{
    // Leading spaces are allowed but tabs and trailing characters are not. A sign is allowed only
    // before decimal digits. Hex takes the '$' or 0x prefix with at most eight digits.
    const struct {
        std::string text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"17", 17},
        {"   17", 17},
        {"+17", 17},
        {"-17", -17},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$1A", 26},
        {"$1a", 26},
        {"0x1A", 26},
        {"0X1a", 26},
        {"  $10", 16},
        {"$7FFFFFFF", 2147483647},
        {"$FFFFFFFF", -1},
        {"0x80000000", INT32_MIN},
        // refused
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"17 ", std::nullopt},
        {"1 7", std::nullopt},
        {"\t17", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"$1G", std::nullopt},
        {"-$10", std::nullopt},
        {"+0x10", std::nullopt},
        {"1A", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"$000000001", std::nullopt},
        {"17$", std::nullopt},
        {std::string("1\0", 2), std::nullopt},
    };
    // Hex text stands for the 32 bits themselves, so "$FFFFFFFF" reads as -1, while decimal past
    // INT32_MAX, such as 2147483648, is refused.
    for (const auto& c : cases)
        EXPECT_EQ(StrToInt(c.text), c.value) << '"' << c.text << '"';
}
