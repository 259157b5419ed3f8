// Numbers: atoi-like reading without undefined behaviour, 32-bit wrap-around and the GMT
// day of a time.
#include "Utilities/Morvanteer3/Numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

TEST(Numbers, ReadingLikeAtoi) {
    struct Case {
        std::string text;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"42", 42},
        {"  \t-17xyz", -17},
        {"+8", 8},
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"2147483647", 2147483647},
        {"2147483648", std::numeric_limits<int32_t>::min()},  // taken modulo 2^32
        {"4294967297", 1},
        {"-4294967295", 1},
        // Past the 64-bit range the reading saturates before it is taken modulo 2^32.
        {"99999999999999999999999", -1},
        {"-99999999999999999999999", 0},
        // Around the 64-bit limit, and leading zeros past eighteen digits.
        {"999999999999999999", -1486618625},
        {"1234567890123456789", 2112454933},
        {"9223372036854775807", -1},
        {"9223372036854775808", -1},
        {"-9223372036854775808", 0},
        {"-9223372036854775809", 0},
        {"0000000000000000000000042", 42},
    };
    for (const Case& c : cases) EXPECT_EQ(Quelto::toInt32(c.text), c.value) << c.text;
    EXPECT_EQ(Quelto::toUInt32("4294967295"), 4294967295u);
    EXPECT_EQ(Quelto::toUInt32("-1"), 4294967295u);
    const std::string field = "12;34";
    EXPECT_EQ(Quelto::toInt32(field.data(), field.data() + 2), 12);
}

TEST(Numbers, CountsWrapAndDaysStartAtGmtMidnight) {
    const int32_t max = std::numeric_limits<int32_t>::max();
    const int32_t min = std::numeric_limits<int32_t>::min();
    EXPECT_EQ(Quelto::add32(max, 1), min);
    EXPECT_EQ(Quelto::add32(-3, 5), 2);
    EXPECT_EQ(Quelto::neg32(min), min);
    EXPECT_EQ(Quelto::neg32(7), -7);
    EXPECT_EQ(Quelto::wrap32(int64_t(1) << 32), 0);
    EXPECT_EQ(Quelto::wrap32(-1), -1);
    EXPECT_EQ(Quelto::gmtDay(1078617600L + 5), 1078617600L);
    EXPECT_EQ(Quelto::gmtDay(1078617600L), 1078617600L);
    EXPECT_EQ(Quelto::gmtDay(-5), 0);  // towards zero before 1970, as the remainder gives it
}
