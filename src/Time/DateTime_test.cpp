/*
 * Pins down how DateTime turns calendar fields and text into a count of seconds and back, under
 * several host zones, with gtest cases that are mostly tables of input and expected UTC text. A
 * TimeTestZone object installs the host zone for a scope, and the platform's gmtime_r and
 * localtime_r serve as the independent reference in the sweeps. Because the current zone is
 * process-wide, a case that sets an offset can change the result of a later one, so the tests
 * clear it with resetTimeZone or install their zone before converting. Cases that expect a failure
 * check the exception code, and many also check that the value kept its old seconds.
 */
#include "Time/DateTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "Exception/TimeException.h"
#include "Time/TimeTestZone.h"

namespace Quelto {
namespace {

// The mix matters: no offset, whole hours east and west, and half-hour offsets on both sides of
// UTC. Asia/Kolkata stays at +330 minutes through 2004, while America/St_Johns moves between -210
// and -150, so mistakes in sign, minutes and summer time show up separately.
const char* const kZones[] = {"UTC", "Europe/Oslo", "America/New_York", "Asia/Kolkata",
                              "America/St_Johns"};

// Instants sampled by the sweeps: all of 2004 coarsely, the weeks of its summer-time
// switches (Europe and North America) finely.
std::vector<long long> sweepInstants() {
    // The first range runs from 2004-01-01 to 2005-01-01 in steps of about five hours. The other
    // two cover 2004-03-26 to 2004-04-06 and 2004-10-29 to 2004-11-02, which contain the switches.
    // A step of 613 seconds puts at least five samples into a repeated hour, and since no step is
    // a multiple of 60, the samples drift through the minutes and seconds.
    const struct {
        long long from, to, step;
    } ranges[] = {{1072915200, 1104537600, 3607 * 5},
                  {1080259200, 1081209600, 613},
                  {1099008000, 1099353600, 613}};
    std::vector<long long> out;
    // The upper bound is exclusive. The ranges overlap, so the fine samples come after the coarse
    // ones and the list is not sorted.
    for (const auto& r : ranges)
        for (long long t = r.from; t < r.to; t += r.step) out.push_back(t);
    return out;
}

// Extended UTC text ending in Z, which does not depend on the current zone or the host, so results
// can be compared as strings while any zone is installed.
std::string utc(const DateTime& d) { return d.toString(true, false, false); }

// Builds a value from text with UTC as the host zone. LocalFieldsAndText calls this while its own
// zone is installed and relies on that zone being in force again afterwards.
DateTime at(const char* text) {
    TimeTestZone zone("UTC");
    return DateTime(std::string(text));
}

// Runs f and reports the code of the TimeException it throws, or -1 when it returns normally. The
// parameter is a plain function pointer, so a lambda passed here cannot capture; each one has to
// build its own values. Other exception types pass through and fail the test.
int codeOf(void (*f)()) {
    try {
        f();
    } catch (const TimeException& e) {
        return e.getCode();
    }
    return -1;
}

TEST(DateTimeTest, ConstructionAndLimits) {
    EXPECT_EQ(utc(DateTime(std::string())), "1970-01-01T00:00:00Z");
    EXPECT_TRUE(DateTime(2147483647L) == DateTime::Max);
    EXPECT_EQ(utc(DateTime::Max), "2038-01-19T03:14:07Z");
    EXPECT_EQ(DateTime::Min.getInternalTime(), 0);
    // The platform clock is read first, so the value may not be earlier. The two seconds of slack
    // absorb a tick between the two reads.
    const long before = static_cast<long>(time(nullptr));
    const long now = DateTime().getInternalTime();
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 2);
    // A date alone means midnight UTC. The weekday given here is 0 (Monday) although 2004-03-07
    // was a Sunday, which shows that the field is ignored on input.
    EXPECT_EQ(utc(DateTime(DateT{2004, 3, 7, 0})), "2004-03-07T00:00:00Z");
}

TEST(DateTimeTest, CentralSetterClampsAndCaps) {
    TimeTestZone zone("UTC");
    const int no = DateTime::NoZone;
    // Capping at the end of the range cascades from field to field. In 2040-02-25 05:30:00 the
    // year drops to 2038, so the month drops to January, so the day drops to 19, the hour to 3 and
    // the minute to 14, giving 03:14:00. The cascade stops at the first field that needs no cut:
    // 2040-01-25 keeps its month, therefore also its day 25, and is rejected. The year 2038 given
    // directly is not cut, so 2038-06-01 is rejected too. INT_MAX - 1 is the largest offset that
    // is not NoZone.
    const struct {
        int y, mo, d, h, mi, s, zone;
        const char* expected;  // nullptr: TM_DATETIME
    } cases[] = {
        {2004, 2, 30, 12, 0, 0, no, "2004-02-29T12:00:00Z"},
        {2003, 2, 29, 0, 0, 0, no, "2003-02-28T00:00:00Z"},
        {1969, 5, 5, 0, 0, 0, no, "1970-05-05T00:00:00Z"},
        {2040, 1, 1, 0, 0, 0, no, "2038-01-01T00:00:00Z"},
        {2040, 2, 25, 0, 0, 0, no, "2038-01-19T00:00:00Z"},
        {2040, 2, 25, 5, 30, 0, no, "2038-01-19T03:14:00Z"},
        {2040, 3, 20, 4, 20, 30, no, "2038-01-19T03:14:07Z"},
        {2040, 1, 25, 0, 0, 0, no, nullptr},
        {2038, 1, 19, 3, 14, 8, no, nullptr},
        {2038, 6, 1, 0, 0, 0, no, nullptr},
        {2038, 1, 19, 3, 14, 7, no, "2038-01-19T03:14:07Z"},
        {2004, 13, 45, 25, 61, 61, no, "2004-12-31T23:59:59Z"},
        {2004, 0, 0, -1, -1, -1, no, "2004-01-01T00:00:00Z"},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, no, "2038-01-19T03:14:07Z"},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, no, "1970-01-01T00:00:00Z"},
        {2004, 3, 7, 10, 15, 0, 60, "2004-03-07T09:15:00Z"},
        {2004, 3, 7, 10, 15, 0, -330, "2004-03-07T15:45:00Z"},
        {2003, 12, 31, 23, 30, 0, -60, "2004-01-01T00:30:00Z"},
        {1970, 1, 1, 0, 0, 0, -60, "1970-01-01T01:00:00Z"},
        {1970, 1, 1, 0, 30, 0, 60, nullptr},
        {2038, 1, 19, 3, 14, 7, -1, nullptr},
        {2004, 1, 1, 0, 0, 0, INT_MIN, nullptr},
        {2004, 1, 1, 0, 0, 0, INT_MAX - 1, nullptr},
    };
    for (const auto& c : cases) {
        // A recognisable starting count, so the handler below can tell that a rejected set left
        // the value alone.
        DateTime d(12345L);
        try {
            d.set(c.y, c.mo, c.d, c.h, c.mi, c.s, c.zone);
            EXPECT_TRUE(c.expected != nullptr) << "accepted " << utc(d);
            if (c.expected) {
                EXPECT_EQ(utc(d), c.expected);
            }
            // An accepted offset must also stay with the value as its own zone; with false, the
            // current zone is not consulted.
            if (c.zone != no) {
                EXPECT_EQ(d.getTimeZone(false), c.zone);
            }
        } catch (const TimeException& e) {
            EXPECT_EQ(c.expected, nullptr) << c.y << "-" << c.mo << "-" << c.d;
            EXPECT_EQ(e.getCode(), TimeException::TM_DATETIME);
            EXPECT_EQ(d.getInternalTime(), 12345);
        }
        // An accepted offset has become the process-wide current zone. Clearing it here keeps it
        // out of the next case and the next test.
        d.resetTimeZone();
    }
}

TEST(DateTimeTest, FieldsToSecondsAgreesWithThePlatform) {
    // The step of three days plus 3607 seconds moves the time of day by 1:00:07 per sample, so all
    // hours get covered. The counter is a long long because the last increment passes INT32_MAX.
    for (long long t = 0; t <= INT32_MAX; t += 86400LL * 3 + 3607) {
        const time_t tt = static_cast<time_t>(t);
        std::tm f{};
        gmtime_r(&tt, &f);
        ASSERT_EQ(DateTime::toTime(f), t);
    }
    std::tm f{};
    // A zeroed tm has day 0, which is no valid day. Setting 1 leaves the year and the month as the
    // reason for the -1.
    f.tm_mday = 1;
    // tm_year counts from 1900 and tm_mon from 0, so {69, 11} is December 1969, {139, 0} is
    // January 2039 and {138, 1} is February 2038, inside the year limit but past the last second.
    // INT_MAX checks that the year is rejected without overflowing when 1900 is added.
    const struct {
        int year, mon;
    } outside[] = {{69, 11}, {139, 0}, {138, 1}, {104, 12}, {104, -1}, {INT_MAX, 0}};
    for (const auto& o : outside) {
        f.tm_year = o.year;
        f.tm_mon = o.mon;
        EXPECT_EQ(DateTime::toTime(f), -1) << o.year << " " << o.mon;
    }
}

TEST(DateTimeTest, UtcFieldsAgreeWithThePlatform) {
    // Every 32-bit time a step apart, and the edges: the epoch, day and leap-day borders,
    // the ends of the 32-bit range (before 1970 too).
    std::vector<long long> times = {0,          -1,         86399,      86400,     951782399,
                                    951782400,  951868800,  68169599,   68256000,  INT32_MAX,
                                    INT32_MIN,  -86401,     -2678400};
    // Adds nearly ten thousand instants over the whole signed 32-bit range. The step of five days,
    // one hour, one minute and one second changes the date and every part of the time; the long
    // long counter can pass INT32_MAX and end the loop.
    for (long long t = INT32_MIN; t <= INT32_MAX; t += 86400LL * 5 + 3661) times.push_back(t);
    for (long long t : times) {
        const time_t tt = static_cast<time_t>(t);
        std::tm want{};
        ASSERT_NE(gmtime_r(&tt, &want), nullptr);
        // Counts below zero are stored unchanged by this constructor, so getTM has to round
        // towards the past: -1 must read 1969-12-31 23:59:59, not a negative second on 1970-01-01.
        const std::tm got = DateTime(static_cast<long>(t)).getTM();
        ASSERT_EQ(got.tm_sec, want.tm_sec) << t;
        ASSERT_EQ(got.tm_min, want.tm_min) << t;
        ASSERT_EQ(got.tm_hour, want.tm_hour) << t;
        ASSERT_EQ(got.tm_mday, want.tm_mday) << t;
        ASSERT_EQ(got.tm_mon, want.tm_mon) << t;
        ASSERT_EQ(got.tm_year, want.tm_year) << t;
        ASSERT_EQ(got.tm_wday, want.tm_wday) << t;
        ASSERT_EQ(got.tm_yday, want.tm_yday) << t;
        // The result must also describe itself as UTC, with the summer-time flag, offset and zone
        // name that gmtime_r fills in. The last two are platform extensions to std::tm.
        ASSERT_EQ(got.tm_isdst, want.tm_isdst) << t;
        ASSERT_EQ(got.tm_gmtoff, want.tm_gmtoff) << t;
        ASSERT_STREQ(got.tm_zone, want.tm_zone) << t;
    }
}

// February 2100 is expected to have 29 days because the rule is simply year % 4. Within 1970 to
// 2038 that agrees with the Gregorian calendar, as 2000, the only century year there, was a leap
// year.
TEST(DateTimeTest, CalendarHelpers) {
    const struct {
        int month, year, days;
    } cases[] = {{2, 2004, 29}, {2, 2003, 28},  {2, 2100, 29}, {4, 2004, 30},  {6, 2004, 30},
                 {9, 2004, 30}, {11, 2004, 30}, {1, 2004, 31}, {12, 2004, 31}, {13, 2004, 31}};
    for (const auto& c : cases) {
        EXPECT_EQ(DateTime::getDays(c.month, c.year), c.days);
        EXPECT_EQ(DateTime::getDaysOfMonth(c.month, c.year), c.days);
    }
    // The two weekday numberings differ by one: the epoch was a Thursday, which is 4 in the ISO
    // count from getDayOfWeek and 3 in DateT, where Monday is 0.
    EXPECT_EQ(DateTime::getDayOfWeek(DateTime(0L)), 4);
    EXPECT_EQ(DateTime(0L).getDate().weekday, 3);
    const DateTime sunday = at("2004-03-07T12:00:00Z");
    // Sunday is where a mix-up would show, being 7 in one numbering and 6 in the other. The Monday
    // midnight below checks the wrap back to 1.
    EXPECT_EQ(DateTime::getDayOfWeek(sunday), 7);
    EXPECT_EQ(sunday.getDate().weekday, 6);
    EXPECT_EQ(DateTime::getDayOfWeek(at("2004-03-08T00:00:00Z")), 1);
}

TEST(DateTimeTest, ParseExplicitForms) {
    // A host zone well away from UTC: if a Z or an offset in the text were ignored, the result
    // would move by five hours.
    TimeTestZone zone("America/New_York");
    // Each separator is optional by itself, so 2004-0307 and T1015:00 are accepted. An offset is
    // subtracted to reach UTC: 10:15 at +01:00 is 09:15Z, and 10:15 at -05:30 is 15:45Z. A missing
    // month or day counts as 1, and hour 24 is clamped to 23 on the same day instead of moving to
    // the next.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"2004-03-07T10:15:00Z", "2004-03-07T10:15:00Z"},
        {"20040307T101500Z", "2004-03-07T10:15:00Z"},
        {"2004-0307T10:15:00Z", "2004-03-07T10:15:00Z"},
        {"200403-07T1015:00Z", "2004-03-07T10:15:00Z"},
        {"2004-03-07T10:15:00+01:00", "2004-03-07T09:15:00Z"},
        {"2004-03-07T10:15:00+0100", "2004-03-07T09:15:00Z"},
        {"2004-03-07T10:15:00+01", "2004-03-07T09:15:00Z"},
        {"2004-03-07T10:15:00-05:30", "2004-03-07T15:45:00Z"},
        {"2004-02-30T00:00:00Z", "2004-02-29T00:00:00Z"},
        {"2004-13-45T25:61:61Z", "2004-12-31T23:59:59Z"},
        {"2004-03-07T24:00:00Z", "2004-03-07T23:00:00Z"},
        {"2004T10:00:00Z", "2004-01-01T10:00:00Z"},
        {"200403T10:00:00Z", "2004-03-01T10:00:00Z"},
        {"2040-02-25T00:00:00Z", "2038-01-19T00:00:00Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTime::toString(DateTime::toDateTime(c.text), false, false), c.expected)
            << c.text;
        // toDateTime is static and leaves no object to reset, so a temporary value is used to
        // clear the current zone before the next case.
        DateTime(0L).resetTimeZone();
    }
}

// The messages are compared word for word, so rewording one in the parser breaks this test. With
// PARSE_DATETIME the part before the T is checked by the rules for a date, which is why T10
// complains about the missing year and not about the time.
TEST(DateTimeTest, ParseErrors) {
    TimeTestZone zone("UTC");
    const struct {
        const char* text;
        ParseTypeT type;
        const char* detail;
    } cases[] = {
        {"2004-03-07 10:15:00Z", PARSE_DATETIME, "Date and time must be separated by a 'T'."},
        {"2004-03-07T10:15Z", PARSE_DATETIME, "Expected ':' after mm (minutes)."},
        {"2004-03-07T10Z", PARSE_DATETIME, "Expected ':' after hh (hours)."},
        {"2004-03-07T10:15:00Zx", PARSE_DATETIME, "Input too long."},
        {"200T10", PARSE_DATETIME, "Minimum input: \"yyyy\"."},
        {"T10", PARSE_DATETIME, "Minimum input: \"yyyy\"."},
        {"2004/03T10", PARSE_DATETIME, "Expected '-' after yyyy (year)."},
        {"2004-3T10", PARSE_DATETIME, "Illegal input format. Month must have 2 digits."},
        {"2004-T10", PARSE_DATETIME, "Illegal input format. Month must have 2 digits."},
        {"2004-03/07T10", PARSE_DATETIME, "Expected '-' after mm (month)."},
        {"2004-03-7T10", PARSE_DATETIME, "Illegal input format. Day must have 2 digits."},
        {"2004-03-07xyT10", PARSE_DATETIME, "Input too long."},
        {"2004-03-07T1", PARSE_DATETIME, "Minimum input: \"hh\"."},
        {"2004-03-07T", PARSE_DATETIME, "Minimum input: \"hh\"."},
        {"2004-03-07Tx1", PARSE_DATETIME, "Minimum input format: \"hh\"."},
        {"2004-03-07T10:1", PARSE_DATETIME, "Illegal input format. Minutes must have 2 digits."},
        {"2004-03-07T10:15:0", PARSE_DATETIME, "Illegal input format. Seconds must have 2 digits."},
        {"2004-03-07T10:15:00 01:00", PARSE_DATETIME, "Expected '+' or '-' before timezone."},
        {"2004-03-07T10:15:00+1", PARSE_DATETIME,
         "Illegal input format. Hours in timezone must have 2 digits."},
        {"2004-03-07T10:15:00+x1", PARSE_DATETIME,
         "Illegal input format. Hours in timezone must have 2 digits."},
        {"2004-03-07T10:15:00+01;00", PARSE_DATETIME, "Expected ':' after hh (hours) in timezone."},
        {"2004-03-07T10:15:00+01:0", PARSE_DATETIME,
         "Illegal input format. Minutes in timezone must have 2 digits."},
        {"2004-03-07T10:15:00+01:x0", PARSE_DATETIME,
         "Illegal input format. Minutes in timezone must have 2 digits."},
        {"2004-03-07T10:15:00+01:00xy", PARSE_DATETIME, "Input too long."},
        {"2004-03-07xy", PARSE_DATE, "Input too long."},
        {"200", PARSE_DATE, "Minimum input: \"yyyy\"."},
        {"1", PARSE_TIME, "Minimum input: \"hh\"."},
        {"10:15Z", PARSE_TIME, "Expected ':' after mm (minutes)."},
    };
    for (const auto& c : cases) {
        try {
            DateTime::parse(c.text, c.type);
            // Reached only when parse returned normally. The failure is recorded without stopping,
            // so the remaining cases still run.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const TimeException& e) {
            EXPECT_EQ(e.getCode(), TimeException::TM_INPUT) << c.text;
            EXPECT_EQ(e.getDescription(), c.detail) << c.text;
        }
    }
    // The year alone is enough for toDate, but the constructor expects a date and a time, and
    // without a T the text is malformed.
    EXPECT_EQ(codeOf([] { DateTime(std::string("2004")); }), TimeException::TM_INPUT);
}

// Well-formed text whose fields leave 1970-2038 once the zone is applied: the first and the
// last second of the range are accepted, one second beyond either is TM_DATETIME, with an
// offset east and west of GMT, in UTC and in the host's zone. Fields beyond their calendar
// limits are clamped first, and only the count after clamping decides.
TEST(DateTimeTest, ParseOutsideTheRangeAfterTheZoneShiftIsTmDatetime) {
    // The offset is applied to the clamped fields and the count is checked last.
    // 1970-01-01T05:29:59 at +05:30 comes to -1 and is rejected; 03:14:07 at -00:01 on the last
    // day ends 60 seconds past Max. 1969-12-31T23:59:59Z has its year raised to 1970 and keeps the
    // other fields, so it lands at the end of 1970.
    const struct {
        const char* host;  // TZ while parsing
        const char* text;
        ParseTypeT type;
        const char* expected;  // UTC result; null: TM_DATETIME
    } cases[] = {
        {"UTC", "1970-01-01T00:00:00Z", PARSE_DATETIME, "1970-01-01T00:00:00Z"},
        {"UTC", "2038-01-19T03:14:07Z", PARSE_DATETIME, "2038-01-19T03:14:07Z"},
        {"UTC", "2038-01-19T03:14:08Z", PARSE_DATETIME, nullptr},
        {"UTC", "2040-01-25T00:00:00Z", PARSE_DATETIME, nullptr},
        {"UTC", "2040-02-25T00:00:00Z", PARSE_DATETIME, "2038-01-19T00:00:00Z"},  // clamped
        {"UTC", "1969-12-31T23:59:59Z", PARSE_DATETIME, "1970-12-31T23:59:59Z"},  // clamped
        // East of GMT the first second of the range is 05:30 local on 1970-01-01.
        {"UTC", "1970-01-01T05:30:00+05:30", PARSE_DATETIME, "1970-01-01T00:00:00Z"},
        {"UTC", "1970-01-01T05:29:59+05:30", PARSE_DATETIME, nullptr},
        {"UTC", "1970-01-01T00:30:00+01:00", PARSE_DATETIME, nullptr},
        {"UTC", "2038-01-19T08:44:07+05:30", PARSE_DATETIME, "2038-01-19T03:14:07Z"},
        {"UTC", "2038-01-19T08:44:08+05:30", PARSE_DATETIME, nullptr},
        // West of GMT the last second of the range is on the evening before, local.
        {"UTC", "1970-01-01T00:00:00-05:00", PARSE_DATETIME, "1970-01-01T05:00:00Z"},
        {"UTC", "2038-01-18T22:14:07-05:00", PARSE_DATETIME, "2038-01-19T03:14:07Z"},
        {"UTC", "2038-01-18T22:14:08-05:00", PARSE_DATETIME, nullptr},
        {"UTC", "2038-01-19T03:14:07-00:01", PARSE_DATETIME, nullptr},
        // No zone in the text: the host's.
        {"Asia/Kolkata", "1970-01-01T05:30:00", PARSE_DATETIME, "1970-01-01T00:00:00Z"},
        {"Asia/Kolkata", "1970-01-01T05:29:59", PARSE_DATETIME, nullptr},
        {"America/New_York", "2038-01-18T22:14:07", PARSE_DATETIME, "2038-01-19T03:14:07Z"},
        {"America/New_York", "2038-01-18T22:14:08", PARSE_DATETIME, nullptr},
        // A date alone takes the current UTC time of day: 2038-01-18 fits at any hour, and
        // no hour of 2038-01-20 does.
        {"Asia/Kolkata", "2038-01-18", PARSE_DATE, "2038-01-18T00:00:00Z"},
        {"America/New_York", "2038-01-20", PARSE_DATE, nullptr},
    };
    for (const auto& c : cases) {
        // Must exist before parse runs, because text without a zone is read in the host's zone.
        TimeTestZone zone(c.host);
        try {
            DateTimeT parsed = DateTime::parse(c.text, c.type);
            // The time of day came from the clock, so it is zeroed to make the expected text
            // independent of when the test runs.
            if (c.type == PARSE_DATE) parsed.time = TimeT{0, 0, 0, false};
            EXPECT_TRUE(c.expected) << c.host << " " << c.text;
            if (c.expected) {
                EXPECT_EQ(DateTime::toString(parsed, false, false), c.expected);
            }
        } catch (const TimeException& e) {
            EXPECT_FALSE(c.expected) << c.host << " " << c.text << ": " << e.getDescription();
            EXPECT_EQ(e.getCode(), TimeException::TM_DATETIME) << c.host << " " << c.text;
            // Fixes the numeric value as well, so renumbering the codes fails here even if the
            // name is kept.
            EXPECT_EQ(e.getCode(), 8);
        }
    }
    // The constructor from text and toDateTime report the same.
    TimeTestZone zone("UTC");
    EXPECT_EQ(codeOf([] { DateTime(std::string("2038-01-19T03:14:08Z")); }),
              TimeException::TM_DATETIME);
    EXPECT_EQ(codeOf([] { DateTime::toDateTime("1970-01-01T00:59:59+01:00"); }),
              TimeException::TM_DATETIME);
}

TEST(DateTimeTest, ParseDateAndTimeAlone) {
    TimeTestZone zone("UTC");
    EXPECT_EQ(DateTime::toString(DateTime::toDate("2004-03-07x"), false), "2004-03-07");
    // Month and day default to 1 when the text stops after the year.
    EXPECT_EQ(DateTime::toString(DateTime::toDate("2004"), true), "20040101");
    EXPECT_EQ(DateTime::toString(DateTime::toDate("20040307"), false), "2004-03-07");
    const TimeT t = DateTime::toTime("10:15:00Z");
    EXPECT_EQ(DateTime::toString(t, false, false), "10:15:00Z");
    // Missing seconds become 0. The text has no zone, so it is local time, and the result equals
    // the input only because the host zone is UTC.
    EXPECT_EQ(DateTime::toString(DateTime::toTime("1015"), true, false), "101500Z");
    // The offset is taken off the time: 10:15 at two hours east is 08:15 UTC.
    EXPECT_EQ(DateTime::toString(DateTime::toTime("10:15:00+02:00"), false, false), "08:15:00Z");
    // The date of a time alone is today's UTC date.
    const DateT today = DateTime().getDate();
    const DateT parsed = DateTime::parse("00:00:01Z", PARSE_TIME).date;
    // DateT has no comparison operator, so the fields are compared one by one.
    EXPECT_TRUE(parsed.year == today.year && parsed.month == today.month &&
                parsed.day == today.day);
}

// Local wall-clock fields to UTC, through both set(..., utc = false) and parse without a zone.
TEST(DateTimeTest, LocalFieldsUnderHostZones) {
    // On the spring date in Oslo, 02:30 does not exist and is read at +120 minutes, giving 00:30Z,
    // the same instant as 01:30 at +60. In autumn 02:30 could be 00:30Z at +120 or 01:30Z at +60,
    // and the larger offset wins. The midnights on switch days matter because the offset then
    // differs from the one at noon: in New York on 2004-04-04, midnight is still five hours
    // behind, while 06:00 is four.
    const struct {
        const char* zone;
        const char* local;
        const char* expected;  // nullptr: out of range
    } cases[] = {
        {"UTC", "2004-03-07T10:00:00", "2004-03-07T10:00:00Z"},
        {"Europe/Oslo", "2004-03-07T10:00:00", "2004-03-07T09:00:00Z"},
        {"Europe/Oslo", "2004-07-01T12:00:00", "2004-07-01T10:00:00Z"},
        // Summer time starts 2004-03-28 02:00 -> 03:00 local.
        {"Europe/Oslo", "2004-03-28T00:00:00", "2004-03-27T23:00:00Z"},
        {"Europe/Oslo", "2004-03-28T01:30:00", "2004-03-28T00:30:00Z"},
        {"Europe/Oslo", "2004-03-28T02:30:00", "2004-03-28T00:30:00Z"},
        {"Europe/Oslo", "2004-03-28T03:00:00", "2004-03-28T01:00:00Z"},
        {"Europe/Oslo", "2004-03-28T12:00:00", "2004-03-28T10:00:00Z"},
        // Summer time ends 2004-10-31 03:00 -> 02:00 local; 02:30 occurs twice.
        {"Europe/Oslo", "2004-10-31T00:00:00", "2004-10-30T22:00:00Z"},
        {"Europe/Oslo", "2004-10-31T01:30:00", "2004-10-30T23:30:00Z"},
        {"Europe/Oslo", "2004-10-31T02:30:00", "2004-10-31T00:30:00Z"},
        {"Europe/Oslo", "2004-10-31T03:00:00", "2004-10-31T02:00:00Z"},
        {"America/New_York", "2004-03-07T10:00:00", "2004-03-07T15:00:00Z"},
        {"America/New_York", "2004-04-04T00:00:00", "2004-04-04T05:00:00Z"},
        {"America/New_York", "2004-04-04T03:30:00", "2004-04-04T07:30:00Z"},
        {"America/New_York", "2004-04-04T06:00:00", "2004-04-04T10:00:00Z"},
        {"America/New_York", "2004-10-31T01:30:00", "2004-10-31T05:30:00Z"},
        {"America/New_York", "2004-10-31T03:00:00", "2004-10-31T08:00:00Z"},
        {"America/New_York", "1970-01-01T00:00:00", "1970-01-01T05:00:00Z"},
        {"America/New_York", "2038-01-18T22:14:07", "2038-01-19T03:14:07Z"},
        {"America/New_York", "2038-01-18T22:14:08", nullptr},
        {"Asia/Kolkata", "2004-03-07T10:00:00", "2004-03-07T04:30:00Z"},
        {"Asia/Kolkata", "1970-01-01T05:30:00", "1970-01-01T00:00:00Z"},
        {"Asia/Kolkata", "1970-01-01T05:29:59", nullptr},
        {"Asia/Kolkata", "2038-01-19T08:44:07", "2038-01-19T03:14:07Z"},
        {"Asia/Kolkata", "2038-01-19T08:44:08", nullptr},
        {"America/St_Johns", "2004-03-07T10:00:00", "2004-03-07T13:30:00Z"},
        {"America/St_Johns", "2004-07-01T10:00:00", "2004-07-01T12:30:00Z"},
        {"America/St_Johns", "2004-04-04T00:00:00", "2004-04-04T03:30:00Z"},
    };
    for (const auto& c : cases) {
        TimeTestZone zone(c.zone);
        DateTimeT f{};
        // All six fields must be read. ASSERT ends the test on a mistyped row, which would
        // otherwise be checked with zeros in place of the missing fields.
        ASSERT_EQ(std::sscanf(c.local, "%d-%d-%dT%d:%d:%d", &f.date.year, &f.date.month,
                              &f.date.day, &f.time.hour, &f.time.minute, &f.time.second),
                  6);
        // A starting count of 7 shows in the handler that a rejected set changed nothing.
        DateTime d(7L);
        try {
            d.set(f.date.year, f.date.month, f.date.day, f.time.hour, f.time.minute, f.time.second,
                  false);
            EXPECT_TRUE(c.expected) << c.zone << " " << c.local;
            if (c.expected) {
                EXPECT_EQ(utc(d), c.expected) << c.zone << " " << c.local;
            }
        } catch (const TimeException& e) {
            EXPECT_FALSE(c.expected) << c.zone << " " << c.local;
            EXPECT_EQ(e.getCode(), TimeException::TM_DATETIME);
            EXPECT_EQ(d.getInternalTime(), 7);
        }
        try {
            // The same wall-clock time goes through the parser, which has to agree with set on the
            // instant as well as on rejection.
            const DateTimeT parsed = DateTime::toDateTime(c.local);
            EXPECT_TRUE(c.expected) << c.zone << " " << c.local;
            if (c.expected) {
                EXPECT_EQ(DateTime::toString(parsed, false, false), c.expected);
            }
        } catch (const TimeException& e) {
            EXPECT_FALSE(c.expected) << c.zone << " " << c.local;
            EXPECT_EQ(e.getCode(), TimeException::TM_DATETIME) << c.zone << " " << c.local;
        }
        // A third way to the same instant: makeZulu converts fields marked as local, so the flag
        // must be set on the copy. Rows that are out of range are left out here.
        DateTimeT localFields = f;
        localFields.time.local = true;
        if (c.expected) {
            EXPECT_EQ(DateTime::toString(DateTime::makeZulu(localFields), false, false),
                      c.expected);
        }
    }
}

// Every wall-clock time that exists maps back to itself; one that occurs twice maps to
// the earlier instant.
TEST(DateTimeTest, LocalConversionRoundTrips) {
    const std::vector<long long> instants = sweepInstants();
    for (const char* name : kZones) {
        TimeTestZone zone(name);
        for (long long t : instants) {
            const time_t tt = static_cast<time_t>(t);
            std::tm lt{};
            localtime_r(&tt, &lt);
            DateTime d;
            // tm counts years from 1900 and months from 0, while set takes the full year and
            // months from 1.
            d.set(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec,
                  false);
            const time_t back = static_cast<time_t>(d.getInternalTime());
            std::tm lb{};
            localtime_r(&back, &lb);
            // The result may be earlier than t but not later. For 2004-10-31T01:30Z, Oslo shows
            // 02:30 for the second time, and set returns 00:30Z, an hour before. The wall-clock
            // fields are therefore compared below instead of the two counts.
            ASSERT_LE(d.getInternalTime(), t) << name << " " << t;
            ASSERT_TRUE(lb.tm_hour == lt.tm_hour && lb.tm_min == lt.tm_min &&
                        lb.tm_mday == lt.tm_mday && lb.tm_sec == lt.tm_sec)
                << name << " " << t;
        }
    }
}

TEST(DateTimeTest, CurrentZone) {
    TimeTestZone zone("Europe/Oslo");
    DateTime plain(1078660800L);  // 2004-03-07T12:00:00Z
    EXPECT_EQ(plain.getTimeZone(true), 60);
    // This query has a side effect: it copies the value's zone, here NoZone, into the current
    // zone. Moving or adding such a call can change what the lines after it see.
    EXPECT_FALSE(plain.hasTimeZone());

    DateTime zoned(0L);
    EXPECT_EQ(zoned.setTimeZone(-330), -330);
    // plain has no zone of its own and picks up the offset just given to zoned. With false the
    // current zone is skipped, and the answer is the host's 60 again.
    EXPECT_EQ(plain.getTimeZone(true), -330);
    EXPECT_EQ(plain.getTimeZone(false), 60);
    // Local text follows the current zone before the host: 12:00 UTC less 5:30 is 06:30, where
    // Oslo would show 13:00.
    EXPECT_EQ(plain.toString(false, false, false), "2004-03-07T06:30:00");
    EXPECT_TRUE(zoned.hasTimeZone());

    EXPECT_FALSE(plain.hasTimeZone());  // copies "no zone" into the current zone
    EXPECT_EQ(plain.getTimeZone(true), 60);

    // The text form gives 5 * 60 + 30 = 330 and, like the numeric one, sets the current zone too.
    EXPECT_EQ(zoned.setTimeZone("+05:30"), 330);
    EXPECT_EQ(plain.getTimeZone(true), 330);
    // Clears both the value's own zone and the current zone, so plain and zoned both fall back to
    // the host.
    zoned.resetTimeZone();
    EXPECT_EQ(plain.getTimeZone(true), 60);
    EXPECT_EQ(zoned.getTimeZone(false), 60);

    DateTime copy(5L);
    DateTime source(100L);
    source.setTimeZone(120);
    zoned.resetTimeZone();  // the current zone is cleared; copying a zoned value sets it
    EXPECT_EQ(plain.getTimeZone(true), 60);
    // Copies the seconds and the zone, and makes the offset 120 current, which plain then sees
    // although it was not touched.
    copy.set(source);
    EXPECT_EQ(copy.getInternalTime(), 100);
    EXPECT_EQ(plain.getTimeZone(true), 120);

    // An offset needs its sign; without one the text is malformed.
    EXPECT_EQ(codeOf([] { DateTime(0L).setTimeZone(std::string("01:00")); }),
              TimeException::TM_INPUT);

    // Local fields follow the current zone while it is set.
    DateTime(0L).setTimeZone(-300);
    DateTime local;
    local.set(2004, 7, 1, 12, 0, 0, false);
    // Noon at -300 minutes is 17:00Z. Had the host zone been used, Oslo's summer offset would have
    // given 10:00Z.
    EXPECT_EQ(utc(local), "2004-07-01T17:00:00Z");
}

TEST(DateTimeTest, LocalFieldsAndText) {
    TimeTestZone zone("Europe/Oslo");
    const DateTimeT summer = at("2004-07-01T10:00:00Z").getDateTime();
    EXPECT_EQ(DateTime::toString(DateTime::makeLocal(summer), false, false), "2004-07-01T12:00:00");
    EXPECT_TRUE(DateTime::makeLocal(summer).time.local);
    // An explicit zone replaces the host's: 10:00 less 5:30 is 04:30, not Oslo's 12:00.
    EXPECT_EQ(DateTime::toString(DateTime::makeLocal(summer, -330), true, false),
              "20040701T043000");
    const DateTimeT local = DateTime::makeLocal(summer);
    // Fields already marked local come back as they are; adding the offset a second time would
    // give 14:00.
    EXPECT_EQ(DateTime::toString(DateTime::makeLocal(local), false, false), "2004-07-01T12:00:00");
    EXPECT_EQ(DateTime::toString(DateTime::makeZulu(summer), false, false), "2004-07-01T10:00:00Z");
    // Past Max stays at Max.
    EXPECT_EQ(DateTime::toString(DateTime::makeLocal(DateTime::Max.getDateTime()), false, false),
              "2038-01-19T03:14:07");

    // A time without a zone is local time; the hour alone is enough.
    EXPECT_EQ(DateTime::toString(DateTime::toDateTime("2004-03-07T10"), false, false),
              "2004-03-07T09:00:00Z");
    // The constructor takes the same forms, here an extended date with a basic time and no
    // seconds. 12:30 in Oslo's summer is 10:30Z.
    EXPECT_EQ(utc(DateTime(std::string("2004-07-01T1230"))), "2004-07-01T10:30:00Z");

    const DateTime value = at("2004-03-07T12:00:00Z");
    EXPECT_EQ(value.toString(true, false, false), "2004-03-07T12:00:00Z");
    // UTC text ends in Z even when a zone suffix is requested. The local forms below carry no
    // suffix unless it is asked for.
    EXPECT_EQ(value.toString(true, true, true), "20040307T120000Z");
    EXPECT_EQ(value.toString(false, false, false), "2004-03-07T13:00:00");
    EXPECT_EQ(value.toString(false, true, false), "20040307T130000");
    // Month and day are padded to two digits, but the year is written without padding, so 987
    // gives three digits.
    EXPECT_EQ(DateTime::toString(DateT{987, 3, 7, 0}, false), "987-03-07");
    EXPECT_EQ(DateTime::toString(DateT{2004, 11, 17, 0}, true), "20041117");
}

TEST(DateTimeTest, ZoneSuffixIsTheOffsetNow) {
    // A current zone takes precedence over the host, both for the time and for the suffix. For
    // -210 the minus sign covers hours and minutes: 12:00 less 3:30 is 08:30, written -03:30. The
    // basic form keeps the colon in the suffix. UTC and Asia/Kolkata have no summer time, so the
    // expected suffixes hold on whatever day the test runs.
    const struct {
        const char* zone;
        int current;
        const char* extended;
        const char* basic;
    } cases[] = {
        {"Asia/Kolkata", DateTime::NoZone, "2004-03-07T17:30:00+05:30", "20040307T173000+05:30"},
        {"UTC", DateTime::NoZone, "2004-03-07T12:00:00+00:00", "20040307T120000+00:00"},
        {"UTC", -210, "2004-03-07T08:30:00-03:30", "20040307T083000-03:30"},
        {"Asia/Kolkata", 60, "2004-03-07T13:00:00+01:00", "20040307T130000+01:00"},
    };
    for (const auto& c : cases) {
        TimeTestZone zone(c.zone);
        // The NoZone rows skip this call so that the host zone decides.
        if (c.current != DateTime::NoZone) DateTime(0L).setTimeZone(c.current);
        const DateTime value(1078660800L);
        EXPECT_EQ(value.toString(false, false, true), c.extended) << c.zone;
        EXPECT_EQ(value.toString(false, true, true), c.basic) << c.zone;
    }
}

TEST(DateTimeTest, CalendarAdd) {
    TimeTestZone zone("UTC");
    // A null result here does not demand an exception, unlike in the other tables. 31 January plus
    // a month is cut to the end of February, and -13 months from January 2004 is December 2002.
    // 1461 days are four years with a leap day, so three times that leads from one 29 February to
    // another. A hundred years forward caps the year at 2038 and so the month at January, while
    // day 7 is within the limit and stays.
    const struct {
        const char* from;
        int years, months, days;
        const char* expected;
    } cases[] = {
        {"2004-01-31T12:00:00Z", 0, 1, 0, "2004-02-29T12:00:00Z"},
        {"2003-01-31T12:00:00Z", 0, 1, 0, "2003-02-28T12:00:00Z"},
        {"2004-03-01T00:00:00Z", 0, 0, -1, "2004-02-29T00:00:00Z"},
        {"2004-12-15T00:00:00Z", 0, 12, 0, "2005-12-15T00:00:00Z"},
        {"2004-01-15T00:00:00Z", 0, -13, 0, "2002-12-15T00:00:00Z"},
        {"2004-01-01T00:00:00Z", 0, 0, 366, "2005-01-01T00:00:00Z"},
        {"2004-02-29T00:00:00Z", -1, 0, 0, "2003-02-28T00:00:00Z"},
        {"2004-02-29T00:00:00Z", 0, 0, 1461 * 3, "2016-02-29T00:00:00Z"},
        {"2004-12-31T23:59:59Z", 0, 0, 1, "2005-01-01T23:59:59Z"},
        {"2004-03-07T12:00:00Z", -100, 0, 0, "1970-03-07T12:00:00Z"},
        {"2004-03-07T12:00:00Z", 100, 0, 0, "2038-01-07T12:00:00Z"},
        {"2004-03-07T12:00:00Z", INT_MIN, INT_MIN, INT_MIN, nullptr},
        {"2004-03-07T12:00:00Z", 0, 0, INT_MAX, nullptr},
        {"2004-03-07T12:00:00Z", 0, INT_MAX, 0, nullptr},
    };
    for (const auto& c : cases) {
        DateTime d(std::string(c.from));
        const long before = d.getInternalTime();
        try {
            d.add(c.years, c.months, c.days);
            if (c.expected) {
                EXPECT_EQ(utc(d), c.expected) << c.from;
            } else {
                // For the extreme amounts either outcome is accepted, an exception or a clamped
                // date, as long as the value remains inside the range.
                EXPECT_TRUE(d >= DateTime::Min && d <= DateTime::Max) << c.from;
            }
        } catch (const TimeException& e) {
            EXPECT_FALSE(c.expected) << c.from;
            EXPECT_EQ(e.getCode(), TimeException::TM_DATETIME);
            EXPECT_EQ(d.getInternalTime(), before);
        }
    }
}

TEST(DateTimeTest, AlignToUtcAndLocalBoundaries) {
    // Midnight must be found with the offset in force at midnight. On 2004-03-28 noon UTC is 14:00
    // in Oslo at +120, but the day began at +60, so the answer is 23:00Z the evening before. In
    // the repeated autumn hour, 00:30Z and 01:30Z both read 02:30, yet round to 00:00Z and 01:00Z:
    // each keeps its own pass. The last row starts its local day an hour before 1970 and is
    // rejected.
    const struct {
        const char* zone;
        const char* value;
        long span;
        const char* expected;
    } cases[] = {
        {"UTC", "2004-03-07T13:45:10Z", 86400, "2004-03-07T00:00:00Z"},
        {"UTC", "2004-03-07T13:45:10Z", 1, "2004-03-07T13:45:10Z"},
        {"UTC", "2004-03-07T13:45:10Z", 900, "2004-03-07T13:45:00Z"},
        {"Europe/Oslo", "2004-03-07T13:45:10Z", 86400, "2004-03-06T23:00:00Z"},
        {"Europe/Oslo", "2004-03-07T23:30:00Z", 86400, "2004-03-07T23:00:00Z"},
        {"Europe/Oslo", "2004-03-28T12:00:00Z", 86400, "2004-03-27T23:00:00Z"},
        {"Europe/Oslo", "2004-03-28T00:30:00Z", 3600, "2004-03-28T00:00:00Z"},
        {"Europe/Oslo", "2004-03-28T01:30:00Z", 3600, "2004-03-28T01:00:00Z"},
        {"Europe/Oslo", "2004-10-31T12:00:00Z", 86400, "2004-10-30T22:00:00Z"},
        {"Europe/Oslo", "2004-10-31T00:30:00Z", 3600, "2004-10-31T00:00:00Z"},
        {"Europe/Oslo", "2004-10-31T01:30:00Z", 3600, "2004-10-31T01:00:00Z"},
        {"America/New_York", "2004-04-04T12:00:00Z", 86400, "2004-04-04T05:00:00Z"},
        {"America/New_York", "2004-10-31T12:00:00Z", 86400, "2004-10-31T04:00:00Z"},
        {"America/New_York", "2004-03-07T03:00:00Z", 86400, "2004-03-06T05:00:00Z"},
        {"Asia/Kolkata", "2004-03-07T20:00:00Z", 86400, "2004-03-07T18:30:00Z"},
        {"America/St_Johns", "2004-07-01T12:00:00Z", 86400, "2004-07-01T02:30:00Z"},
        {"America/St_Johns", "2004-03-07T12:00:00Z", 86400, "2004-03-07T03:30:00Z"},
        {"Europe/Oslo", "1970-01-01T00:30:00Z", 86400, nullptr},
    };
    for (const auto& c : cases) {
        // The value is built before the zone of the case is installed, so reading the text cannot
        // disturb the local rounding that follows.
        const DateTime value = at(c.value);
        TimeTestZone zone(c.zone);
        DateTime local(value);
        try {
            local.alignLocal(TimeSpan(c.span));
            EXPECT_TRUE(c.expected) << c.zone << " " << c.value;
            if (c.expected) {
                EXPECT_EQ(utc(local), c.expected) << c.zone << " " << c.value;
            }
        } catch (const TimeException& e) {
            EXPECT_FALSE(c.expected) << c.zone << " " << c.value;
            EXPECT_EQ(e.getCode(), TimeException::TM_DATETIME);
            EXPECT_TRUE(local == value);
        }
        // With UTC as the local zone, align and alignLocal must agree. The UTC rows all have an
        // expected text, so the comparison needs no null check.
        if (std::string(c.zone) == "UTC") {
            DateTime plain(value);
            plain.align(TimeSpan(c.span));
            EXPECT_EQ(utc(plain), c.expected);
        }
    }
    // A value with a zone of its own aligns in that zone.
    TimeTestZone zone("UTC");
    // At +120 minutes the value reads 03:00 on 7 March, and that day began at 22:00Z on the 6th.
    // Rounding in the host zone would give 00:00Z on the 7th instead.
    DateTime own = at("2004-03-07T01:00:00Z");
    own.setTimeZone(120);
    own.alignLocal(TimeSpan(86400L));
    EXPECT_EQ(utc(own), "2004-03-06T22:00:00Z");
}

// Local midnights found by alignLocal are the first instant of the local day.
TEST(DateTimeTest, AlignLocalFindsLocalMidnights) {
    const std::vector<long long> instants = sweepInstants();
    for (const char* name : kZones) {
        TimeTestZone zone(name);
        for (long long t : instants) {
            DateTime d(static_cast<long>(t));
            d.alignLocal(TimeSpan(86400L));
            const time_t m = static_cast<time_t>(d.getInternalTime());
            const time_t v = static_cast<time_t>(t);
            std::tm lm{}, lv{};
            localtime_r(&m, &lm);
            localtime_r(&v, &lv);
            ASSERT_LE(d.getInternalTime(), t) << name;
            // Comparing the day of the month as well rejects a result that is a proper local
            // midnight but belongs to the day before.
            ASSERT_TRUE(lm.tm_hour == 0 && lm.tm_min == 0 && lm.tm_sec == 0 &&
                        lm.tm_mday == lv.tm_mday)
                << name << " " << t;
        }
    }
}

TEST(DateTimeTest, SpanArithmetic) {
    DateTime d(100L);
    EXPECT_EQ(codeOf([] {
                  DateTime x(100L);
                  x -= TimeSpan(101L);
              }),
              TimeException::TM_ANCIENT);
    // Landing exactly on 0 is allowed; one second more, as in the case above, throws.
    d -= TimeSpan(100L);
    EXPECT_EQ(d.getInternalTime(), 0);
    const DateTime below = DateTime(100L) - TimeSpan(101L);  // unchecked
    EXPECT_EQ(below.getInternalTime(), -1);
    EXPECT_EQ((DateTime::Max + TimeSpan(1L)).getInternalTime(), INT32_MIN);  // wraps
    EXPECT_EQ((TimeSpan(5L) + DateTime(10L)).getInternalTime(), 15);
    // The difference of two values is signed, and the widest one inside the range, Max - Min,
    // still fits into 32 bits.
    EXPECT_EQ((DateTime(10L) - DateTime(25L)).getSeconds(), -15);
    EXPECT_EQ((DateTime::Max - DateTime::Min).getSeconds(), INT32_MAX);
    DateTime e(10L);
    e += TimeSpan(-4L);
    EXPECT_EQ(e.getInternalTime(), 6);
    // Subtracting a negative span moves forward. Leaving the range at the top gives TM_DATETIME,
    // while TM_ANCIENT is for results below 0.
    EXPECT_EQ(codeOf([] {
                  DateTime x = DateTime::Max;
                  x -= TimeSpan(-1L);
              }),
              TimeException::TM_DATETIME);
    EXPECT_TRUE(DateTime(1L) < DateTime(2L));
    DateTime z1(5L), z2(5L);
    // Giving a value a zone and taking it away again must leave its seconds alone. The reset also
    // clears the current zone for later tests.
    z1.setTimeZone(60);
    z1.resetTimeZone();
    EXPECT_TRUE(z1 == z2);
}

TEST(DateTimeTest, WaitReturns) {
    // A monotonic clock, so an adjustment of the system time during the test cannot distort the
    // measured duration.
    const auto start = std::chrono::steady_clock::now();
    DateTime::wait(TimeSpan(-5L));
    DateTime::wait(0u);
    DateTime::wait(1u);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // Spans of 0 or less should add nothing, so the total is about the one second asked for; the
    // limit leaves 1.5 seconds to spare.
    EXPECT_LE(ms, 2500);
}

}  // namespace
}  // namespace Quelto
