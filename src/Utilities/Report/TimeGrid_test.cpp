/*
 * Checks the grids against instants and lengths worked out by hand: days across a clock change,
 * counted hours and weekdays, weeks and months that begin before the report, the limit, and plain
 * buckets. The first test sets TZ for the whole process and unsets it at its end; the second works
 * in GMT.
 */
#include "Utilities/Report/TimeGrid.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

namespace Quelto {
namespace {

// The rest of the options keep their defaults, which count all hours and weekdays in local time.
ReportOptions days(const char* from, const char* to) {
    ReportOptions o;
    EXPECT_TRUE(ReportOptions::parseDate(from, o.from));
    EXPECT_TRUE(ReportOptions::parseDate(to, o.to));
    return o;
}

TEST(TimeGridTest, LocalDaysFollowTheClockChanges) {
    setenv("TZ", "America/New_York", 1);
    tzset();
    ReportOptions o = days("2003-04-05", "2003-04-07");
    TimeGrid g = TimeGrid::calendar(o, ReportOptions::DAY, INT64_MAX);
    ASSERT_EQ(g.periods.size(), 3u);
    EXPECT_EQ(g.periods[0].label, "2003-04-05");
    EXPECT_EQ(g.periods[0].start, 1049518800);  // 05:00Z
    EXPECT_EQ(g.periods[0].counted, 86400);
    EXPECT_EQ(g.periods[1].counted, 82800);  // clocks go forward on 6 April
    EXPECT_EQ(g.periods[2].counted, 86400);
    EXPECT_EQ(TimeGrid::isoTime(1049518800, false), "2003-04-05T00:00:00-05:00");
    EXPECT_EQ(TimeGrid::isoTime(1049518800, true), "2003-04-05T05:00:00Z");

    o.hourFrom = 8 * 60;
    o.hourTo = 18 * 60;
    // Bit 0 is Sunday, so 0x3e sets bits 1 to 5.
    o.weekdays = 0x3e;  // Monday to Friday: only 7 April
    TimeGrid work = TimeGrid::calendar(o, ReportOptions::TOTAL, INT64_MAX);
    ASSERT_EQ(work.segments.size(), 1u);
    EXPECT_EQ(work.segments[0].start, 1049716800);  // 2003-04-07T08:00:00-04:00
    EXPECT_EQ(work.periods[0].counted, 36000);
    EXPECT_EQ(work.periodAt(1049716800), 0);
    // A segment includes its first second and excludes its end: one second before 08:00 and 18:00
    // itself are both outside.
    EXPECT_EQ(work.periodAt(1049716799), -1);
    EXPECT_EQ(work.periodAt(1049716800 + 36000), -1);

    TimeGrid hours = TimeGrid::hoursOfWeek(o, INT64_MAX);
    EXPECT_EQ(hours.periods.size(), 168u);
    EXPECT_EQ(hours.periods[8].label, "Mon 08");
    EXPECT_EQ(hours.periods[8].counted, 3600);
    // An uncounted hour keeps its period with 0 seconds, so the index of an hour of the week does
    // not shift.
    EXPECT_EQ(hours.periods[7].counted, 0);
    EXPECT_EQ(hours.periods[17].counted, 3600);
    unsetenv("TZ");
    tzset();
}

TEST(TimeGridTest, PeriodsAndTheLimit) {
    ReportOptions o = days("2003-03-29", "2003-04-02");
    o.utc = true;
    TimeGrid weeks = TimeGrid::calendar(o, ReportOptions::WEEK, INT64_MAX);
    ASSERT_EQ(weeks.periods.size(), 2u);
    // 29 and 30 March are the Saturday and Sunday of the week of 24 March, hence two counted days.
    EXPECT_EQ(weeks.periods[0].label, "2003-03-24");
    EXPECT_EQ(weeks.periods[0].counted, 2 * 86400);
    EXPECT_EQ(weeks.periods[1].label, "2003-03-31");
    // The limit falls one hour into April, so that month keeps 3600 seconds of its two days.
    TimeGrid months = TimeGrid::calendar(o, ReportOptions::MONTH, 1049155200 + 3600);  // 1 April 01:00Z
    ASSERT_EQ(months.periods.size(), 2u);
    EXPECT_EQ(months.periods[1].label, "2003-04-01");
    EXPECT_EQ(months.periods[1].counted, 3600);
    TimeGrid b = TimeGrid::buckets(100, 1000, 300);
    ASSERT_EQ(b.periods.size(), 3u);
    EXPECT_EQ(b.segments.back().end, 1000);
    // The buckets are 100 to 400, 400 to 700 and 700 to 1000, so 399 and 400 fall on either side
    // of a bound.
    EXPECT_EQ(b.periodAt(399), 0);
    EXPECT_EQ(b.periodAt(400), 1);
    EXPECT_EQ(b.periodAt(1000), -1);
}

}  // namespace
}  // namespace Quelto
