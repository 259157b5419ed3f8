/*
 * Checks TimeSpan's text form, parsing, checked setter, unit conversion and arithmetic, and the
 * digit test and checked setter it inherits from TimeBase. Larger sets of cases sit in tables
 * whose loops print the failing input. Expected values are plain seconds, so text and component
 * forms are compared through the stored count. The limits of the 32-bit range get the most cases,
 * because clamping there must replace wrapping.
 */
#include "Time/TimeSpan.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "Exception/TimeException.h"

namespace Quelto {
namespace {

// The INT32_MIN row covers the one count whose magnitude does not fit in 32 bits: 2147483648 is
// 24855 days (2147472000) plus 11648 seconds, or 3:14:08.
TEST(TimeSpanTest, TextFormOfSeconds) {
    const struct {
        long seconds;
        const char* text;
    } cases[] = {
        {90061, "P1D1H1M1S"},
        {0, "P0"},
        {-60, "P-1M"},
        {3600, "P1H"},
        {-300, "P-5M"},
        {86400, "P1D"},
        {59, "P59S"},
        {-90061, "P-1D1H1M1S"},
        {INT32_MIN, "P-24855D3H14M8S"},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeSpan(c.seconds).toString(), c.text) << c.seconds;
    EXPECT_EQ(TimeSpan(1, 1, 1, 1).toString(), "P1D1H1M1S");
}

// Besides well-formed texts, the rows fix the lenient cases: parts in reverse order, a stray "T",
// a letter without digits and a repeated letter. The last two rows clamp at different stages, the
// first in the digit run, the second in the sum of 99999 days.
TEST(TimeSpanTest, TextToSpan) {
    const struct {
        const char* text;
        long seconds;
    } cases[] = {
        {"", 0},
        {"P-1D", -86400},
        {"P90M", 5400},
        {"P1H30M", 5400},
        {"P30M1H", 5400},
        {"P1DT1H", 90000},
        {"PD", 0},
        {"P0", 0},
        {"P1D1H1M1S", 90061},
        {"P-5M", -300},
        {"P1M2M", 60},
        {"P9999999999999S", INT32_MAX},
        {"P-99999D", INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeSpan(TimeSpan::toTimeSpan(c.text)).getSeconds(), c.seconds) << c.text;

    // The sign lives only in the flag, so the day count itself stays positive.
    const SpanT s = TimeSpan::toTimeSpan("P-1D");
    EXPECT_EQ(s.days, 1);
    EXPECT_TRUE(s.negative);

    // The first character must be exactly an upper-case "P": a leading blank or a lower-case
    // letter fails, although an empty text is accepted above.
    for (const char* bad : {"1D", "p1D", " P1D", "-"}) {
        try {
            TimeSpan::toTimeSpan(bad);
            // Reached only when nothing was thrown; it records the failure and lets the loop go on
            // to the next text.
            ADD_FAILURE() << bad;
        } catch (const TimeException& e) {
            EXPECT_EQ(e.getCode(), TimeException::TM_INPUT);
            EXPECT_EQ(e.getDescription(), "Expected 'P' in beginning of time span.");
        }
    }
}

// Rows with several bad parts show which one is reported: {1, 24, 60, 60} has valid days, so the
// hours code must come first.
TEST(TimeSpanTest, CheckedSetterCodesInOrder) {
    const struct {
        int d, h, m, s, code;
    } cases[] = {
        {24856, 0, 0, 0, TimeException::TM_DAYS},    {-24856, 0, 0, 0, TimeException::TM_DAYS},
        {0, 24, 0, 0, TimeException::TM_HOURS},      {0, -1, 0, 0, TimeException::TM_HOURS},
        {0, 0, 60, 0, TimeException::TM_MINUTES},    {0, 0, 0, 60, TimeException::TM_SECONDS},
        {24856, 24, 60, 60, TimeException::TM_DAYS}, {1, 24, 60, 60, TimeException::TM_HOURS},
        {1, 1, 60, -1, TimeException::TM_MINUTES},
    };
    for (const auto& c : cases) {
        // A recognisable non-zero start value, so the check after the catch shows that a rejected
        // set changed nothing.
        TimeSpan span(77);
        try {
            span.set(c.d, c.h, c.m, c.s);
            ADD_FAILURE() << c.d << " " << c.h << " " << c.m << " " << c.s;
        } catch (const TimeException& e) {
            EXPECT_EQ(e.getCode(), c.code);
        }
        EXPECT_EQ(span.getSeconds(), 77);
    }
    TimeSpan span;
    span.set(1, 2, 3, 4);
    // 86400 + 2 * 3600 + 3 * 60 + 4 = 93784.
    EXPECT_EQ(span.getSeconds(), 93784);
    span.set(-24855, 0, 0, 0);
    EXPECT_EQ(span.getSeconds(), -24855L * 86400);
    span.set(24855, 23, 59, 59);  // just past 2^31 - 1: saturated, not wrapped
    EXPECT_EQ(span.getSeconds(), INT32_MAX);
    // The constructor does not check ranges, so the 24 hours that set rejects simply make a day.
    EXPECT_EQ(TimeSpan(0, 24, 0, 0).getSeconds(), 86400);
}

TEST(TimeSpanTest, WholeUnitsAndBrokenDown) {
    const TimeSpan ninety(0, 0, 90, 0);
    EXPECT_EQ(ninety.getHours(), 1);
    EXPECT_EQ(ninety.getMinutes(), 90);
    EXPECT_EQ(ninety.getDays(), 0);
    // Minus one and a half hours truncates towards zero, not down to -2.
    EXPECT_EQ(TimeSpan(-5400).getHours(), -1);

    const SpanT t = TimeSpan(-90061).getTime();
    EXPECT_EQ(t.days, 1);
    EXPECT_EQ(t.hours, 1);
    EXPECT_EQ(t.minutes, 1);
    EXPECT_EQ(t.seconds, 1);
    EXPECT_TRUE(t.negative);
    // Feeding the broken-down record back must restore the count, sign included.
    EXPECT_EQ(TimeSpan(t).getSeconds(), -90061);
}

TEST(TimeSpanTest, Arithmetic) {
    const TimeSpan ten(10);
    EXPECT_EQ((ten * 1.5).getSeconds(), 15);
    EXPECT_EQ((1.5 * ten).getSeconds(), 10);
    // The product -15.5 loses its fraction towards zero; truncating the factor first would give
    // -10.
    EXPECT_EQ((ten * -1.55).getSeconds(), -15);
    EXPECT_EQ((ten * TimeSpan(7)).getSeconds(), 70);
    EXPECT_EQ((TimeSpan(-7) / TimeSpan(2)).getSeconds(), -3);
    EXPECT_EQ((ten / 4.0).getSeconds(), 2);
    // 7.9 becomes 7 before the integer division by 2.
    EXPECT_EQ((7.9 / TimeSpan(2)).getSeconds(), 3);
    EXPECT_EQ((ten + TimeSpan(5)).getSeconds(), 15);
    EXPECT_EQ((ten - TimeSpan(15)).getSeconds(), -5);
    EXPECT_EQ((ten + 5L).getSeconds(), 15);
    EXPECT_EQ((5L - ten).getSeconds(), -5);
    TimeSpan acc(1);
    acc += ten;
    acc -= TimeSpan(3);
    // 1 + 10 - 3 = 8.
    EXPECT_EQ(acc.getSeconds(), 8);
    EXPECT_TRUE(TimeSpan(-1) < TimeSpan(0));
    EXPECT_TRUE(TimeSpan(3) >= TimeSpan(3));
    EXPECT_TRUE(TimeSpan(3) != TimeSpan(4));
}

TEST(TimeSpanTest, SaturatesInsteadOfOverflowing) {
    // Both are const, so the compound-assignment rows work on temporary copies and leave the
    // limits intact for the other rows.
    const TimeSpan max(static_cast<long>(INT32_MAX)), min(static_cast<long>(INT32_MIN));
    // The NaN row expects the upper limit because this value's sign bit is clear.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The operators run while the table is being built; the loop at the end only compares. The
    // LONG_MAX and LONG_MIN rows overflow even 64-bit arithmetic and so exercise addSat and
    // subSat, not just the final clamp.
    const struct {
        const char* what;
        TimeSpan result;
        long expected;
    } cases[] = {
        {"max+1", max + TimeSpan(1), INT32_MAX},
        {"min-1", min - TimeSpan(1), INT32_MIN},
        {"max+=", TimeSpan(max) += max, INT32_MAX},
        {"min-=", TimeSpan(min) -= max, INT32_MIN},
        {"max+LONG_MAX", max + LONG_MAX, INT32_MAX},
        {"LONG_MIN-max", LONG_MIN - max, INT32_MIN},
        {"0-LONG_MIN", 0L - TimeSpan(0) - LONG_MIN, INT32_MAX},
        {"max*max", max * max, INT32_MAX},
        {"min*max", min * max, INT32_MIN},
        {"min/-1", min / TimeSpan(-1), INT32_MAX},
        {"max*1e300", max * 1e300, INT32_MAX},
        {"1e300*min", 1e300 * min, INT32_MIN},
        {"inf*1", inf * TimeSpan(1), INT32_MAX},
        {"1*-inf", TimeSpan(1) * -inf, INT32_MIN},
        {"nan*1", TimeSpan(1) * nan, INT32_MAX},
        {"1e300/1", 1e300 / TimeSpan(1), INT32_MAX},
        {"-1e300/1", -1e300 / TimeSpan(1), INT32_MIN},
        {"5/0", TimeSpan(5) / TimeSpan(0), INT32_MAX},
        {"-5/0", TimeSpan(-5) / TimeSpan(0), INT32_MIN},
        {"0/0", TimeSpan(0) / TimeSpan(0), 0},
        {"5/0.0", TimeSpan(5) / 0.0, INT32_MAX},
        {"-5/-0.0", TimeSpan(-5) / -0.0, INT32_MIN},
        {"0/0.0", TimeSpan(0) / 0.0, 0},
        {"5.0/0", 5.0 / TimeSpan(0), INT32_MAX},
        {"-5.0/0", -5.0 / TimeSpan(0), INT32_MIN},
        {"1/1e-300", TimeSpan(1) / 1e-300, INT32_MAX},
        {"long", TimeSpan(LONG_MAX), INT32_MAX},
        {"components", TimeSpan(INT_MAX, INT_MAX, INT_MAX, INT_MAX), INT32_MAX},
        {"negative components", TimeSpan(INT_MIN, INT_MIN, INT_MIN, INT_MIN), INT32_MIN},
        {"record", TimeSpan(SpanT{INT_MAX, INT_MAX, INT_MAX, INT_MAX, true}), INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result.getSeconds(), c.expected) << c.what;
}

// The position names the character after the digits: in "ab12c", 4 is the "c" and the run before
// it starts at 2. Position 99 is first cut back to the length 3, so the run in "a12" starts at 1.
TEST(TimeSpanTest, FirstNumAndIsNum) {
    EXPECT_EQ(TimeSpan::getFirstNum("ab12c", 4), 2u);
    EXPECT_EQ(TimeSpan::getFirstNum("12c", 2), 0u);
    EXPECT_EQ(TimeSpan::getFirstNum("abc", 2), 2u);
    EXPECT_EQ(TimeSpan::getFirstNum("a12", 99), 1u);
    EXPECT_EQ(TimeSpan::getFirstNum("", 0), 0u);

    EXPECT_TRUE(TimeBase::isNum("a1", 1));
    EXPECT_FALSE(TimeBase::isNum("a1", 0));
    EXPECT_FALSE(TimeBase::isNum("a1", 2));
    EXPECT_TRUE(TimeBase::isNum("0123", -1));
    EXPECT_FALSE(TimeBase::isNum("01x3", -1));
    EXPECT_TRUE(TimeBase::isNum("", -1));
}

TEST(TimeBaseTest, SetInternalTimeRejectsNegative) {
    TimeSpan span(5);
    // A TimeSpan can hold negative counts through its constructors and operators, but this
    // inherited setter refuses them.
    EXPECT_THROW(span.setInternalTime(-1), TimeException);
    // One above the largest accepted count, which is set successfully below.
    EXPECT_THROW(span.setInternalTime(2147483648L), TimeException);
    EXPECT_EQ(span.getInternalTime(), 5);
    span.setInternalTime(INT32_MAX);
    EXPECT_EQ(span.getInternalTime(), INT32_MAX);
    span.setNull();
    // Null is no separate state, just a count of zero.
    EXPECT_TRUE(span.isNull());
}

}  // namespace
}  // namespace Quelto
